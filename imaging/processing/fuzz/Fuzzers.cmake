# Fuzz targets of the packed-DIB reader and the ICC profile loader, with
# their sample corpora (made by make-corpus.sh beside them).
set(processing_fuzz_dir ${CMAKE_CURRENT_LIST_DIR})
vindral_add_fuzzer(dib_block_fuzzer SOURCES ${processing_fuzz_dir}/DIBBlockFuzzer.cpp LIBS vindral_imaging
  CORPUS ${processing_fuzz_dir}/corpus/dib)
vindral_add_fuzzer(icc_profile_fuzzer SOURCES ${processing_fuzz_dir}/ICCProfileFuzzer.cpp LIBS vindral_imaging
  CORPUS ${processing_fuzz_dir}/corpus/icc)
