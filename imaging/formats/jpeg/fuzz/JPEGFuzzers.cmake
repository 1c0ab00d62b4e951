# Fuzz targets of the JPEG reader and of the EXIF and maker-note readers,
# with their sample corpora (included from imaging/CMakeLists.txt).
set(jpeg_fuzz ${CMAKE_CURRENT_LIST_DIR})
vindral_add_fuzzer(fuzz_jpeg_reader SOURCES ${jpeg_fuzz}/JPEGReaderFuzz.cpp LIBS vindral_imaging
  CORPUS ${jpeg_fuzz}/corpus/jpeg)
vindral_add_fuzzer(fuzz_tiff_directories SOURCES ${jpeg_fuzz}/DirectoryFuzz.cpp LIBS vindral_imaging
  CORPUS ${jpeg_fuzz}/corpus/directories)
vindral_add_fuzzer(fuzz_maker_notes SOURCES ${jpeg_fuzz}/MakerNoteFuzz.cpp LIBS vindral_imaging
  CORPUS ${jpeg_fuzz}/corpus/makernotes)
vindral_add_fuzzer(fuzz_exif_block SOURCES ${jpeg_fuzz}/ExifBlockFuzz.cpp LIBS vindral_imaging
  CORPUS ${jpeg_fuzz}/corpus/exif)
