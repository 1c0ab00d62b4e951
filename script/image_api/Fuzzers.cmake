# The fuzz target of the class bridge: fuzz/FuzzBridge.cpp fed its starting
# corpus fuzz/corpus/bridge/; it borrows the tests' façades, so their header
# is among its sources for moc.
vindral_add_fuzzer(fuzz_bridge SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz/FuzzBridge.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/TestControls.h LIBS vindral_image_api CORPUS ${CMAKE_CURRENT_LIST_DIR}/fuzz/corpus/bridge
  MAX_LEN 1024)
# The form file readers: fuzz/FuzzForms.cpp fed fuzz/corpus/forms/ (text
# forms with and without an events block, binary form resources).
vindral_add_fuzzer(fuzz_forms SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz/FuzzForms.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/TestControls.h LIBS vindral_image_api CORPUS ${CMAKE_CURRENT_LIST_DIR}/fuzz/corpus/forms
  MAX_LEN 4096)
