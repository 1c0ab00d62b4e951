# The fuzz targets of the script windows: fuzz/Fuzz<Unit>.cpp fed its
# starting corpus fuzz/corpus/<unit>/ (see vindral_add_fuzzers).
vindral_add_fuzzers(${CMAKE_CURRENT_LIST_DIR} LIBS vindral_script_ui UNITS ScriptText)
