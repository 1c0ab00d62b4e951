# The fuzz targets of the common-format readers, each with its corpus of sample inputs
# (made by make-corpus.sh beside them).
set(common_fuzz_dir ${CMAKE_CURRENT_LIST_DIR})
foreach(target bmp:BMPFuzzer ico:ICOFuzzer pxm:PXMFuzzer wbmp:WBMPFuzzer png:PNGFuzzer gif:GIFFuzzer
               raw:RawBitmapFuzzer)
  string(REPLACE ":" ";" parts ${target})
  list(GET parts 0 corpus)
  list(GET parts 1 source)
  vindral_add_fuzzer(${corpus}_format_fuzzer SOURCES ${common_fuzz_dir}/${source}.cpp LIBS vindral_imaging
    CORPUS ${common_fuzz_dir}/corpus/${corpus})
endforeach()
