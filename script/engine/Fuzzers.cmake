# The fuzz targets of the script engine, one list: fuzz/Fuzz<Unit>.cpp in each folder
# named, fed its starting corpus fuzz/corpus/<unit>/ (see vindral_add_fuzzers).
vindral_add_fuzzers(${CMAKE_CURRENT_LIST_DIR} LIBS vindral_script_engine UNITS Script RemoteDebug MAX_LEN Script=2048)
