# The fuzz targets of the vector-object library, one list: fuzz/Fuzz<Unit>.cpp,
# fed its starting corpus fuzz/corpus/<unit>/ (see vindral_add_fuzzers).
vindral_add_fuzzers(${CMAKE_CURRENT_LIST_DIR} LIBS vindral_vector UNITS VectorObjects TextMemoBlock)
