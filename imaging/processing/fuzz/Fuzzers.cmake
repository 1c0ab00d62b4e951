# Fuzz target of the packed-DIB reader, with its sample corpus (made by
# make-corpus.sh beside it).
set(processing_fuzz_dir ${CMAKE_CURRENT_LIST_DIR})
vindral_add_fuzzer(dib_block_fuzzer SOURCES ${processing_fuzz_dir}/DIBBlockFuzzer.cpp LIBS vindral_imaging
  CORPUS ${processing_fuzz_dir}/corpus/dib)
