# The fuzz target of the browser: the folder cache reader, fed its starting
# corpus fuzz/corpus/browsecache/ (see vindral_add_fuzzers).
vindral_add_fuzzers(${CMAKE_CURRENT_LIST_DIR} LIBS vindral_browse UNITS BrowseCache)
# The corpus: two-entries.vbf made by tests/tools/write_cache.py from a table
# of two pictures (one with an 8 x 8 JPEG made by ImageMagick's convert, one
# with an empty "Pict"), truncated.vbf its first 1100 bytes.
