# The fuzz targets of the platform library, one list: fuzz/Fuzz<Unit>.cpp in each folder
# named, fed its starting corpus fuzz/corpus/<unit>/ (see vindral_add_fuzzers).
vindral_add_fuzzers(${CMAKE_CURRENT_LIST_DIR} LIBS vindral_platform UNITS Regedit4 Metafile)
