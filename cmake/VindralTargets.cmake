# Helpers shared by every folder's CMakeLists.txt.

set(VINDRAL_ISOLATE ${CMAKE_CURRENT_LIST_DIR}/run-isolated.sh)
include(${CMAKE_CURRENT_LIST_DIR}/PrecompiledHeaders.cmake)

# What CTest hands every test before the test makes its own fresh folders:
# a home, config and temp folder inside the build tree, so that neither code
# that runs before main nor a test killed on its time-out touches the real
# user's settings or leaves files in the shared temp folder.
set(VINDRAL_TEST_BASE ${CMAKE_BINARY_DIR}/test-folders)
file(MAKE_DIRECTORY ${VINDRAL_TEST_BASE}/home ${VINDRAL_TEST_BASE}/config ${VINDRAL_TEST_BASE}/tmp)
# No session bus either: without an address, libdbus (asked by Qt's
# accessibility bridge on an X display) forks to start one, and in the
# sanitizer tree that child can hang on the allocator's lock, which another
# thread held at the fork; an address that leads nowhere fails at once.
set(VINDRAL_TEST_ENVIRONMENT
  "HOME=${VINDRAL_TEST_BASE}/home" "XDG_CONFIG_HOME=${VINDRAL_TEST_BASE}/config"
  "TMPDIR=${VINDRAL_TEST_BASE}/tmp" "VINDRAL_REGISTRY=${VINDRAL_TEST_BASE}/config/registry.reg"
  "DBUS_SESSION_BUS_ADDRESS=unix:path=${VINDRAL_TEST_BASE}/no-session-bus")
# In the sanitizer tree every finding fails its test: UBSan stops at the first
# one, LeakSanitizer runs at each exit. The suppression files hold findings
# inside system libraries only, each with its reason. An allocation of a size
# no machine has gives null, as glibc's allocator does, so the code's own
# answer to that is what the tests see.
if(VINDRAL_ASAN)
  set(VINDRAL_SANITIZER_FILES ${CMAKE_CURRENT_LIST_DIR}/sanitizers)
  list(APPEND VINDRAL_TEST_ENVIRONMENT
    "ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1:check_initialization_order=1:strict_init_order=1:detect_invalid_pointer_pairs=0:suppressions=${VINDRAL_SANITIZER_FILES}/asan.supp"
    "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:report_error_type=1:suppressions=${VINDRAL_SANITIZER_FILES}/ubsan.supp"
    "LSAN_OPTIONS=suppressions=${VINDRAL_SANITIZER_FILES}/lsan.supp:print_suppressions=0")
endif()

# vindral_glob_sources(<out> <folder>...): the sources of a library folder,
# its subfolders included, without tests/, fuzz/ and tools/.
function(vindral_glob_sources out)
  set(files)
  foreach(folder IN LISTS ARGN)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS RELATIVE ${folder}
      ${folder}/*.cpp ${folder}/*.c ${folder}/*.h ${folder}/*.hpp)
    # Filter on the path inside the folder only, so a checkout that happens
    # to lie below a folder named "tests" keeps its sources.
    list(FILTER found EXCLUDE REGEX "(^|/)(tests|fuzz|tools)/")
    list(TRANSFORM found PREPEND ${folder}/)
    list(APPEND files ${found})
  endforeach()
  set(${out} ${files} PARENT_SCOPE)
endfunction()

# vindral_add_tests(<name> [GUI] [XVFB] [FOLDER <dir>] [LIBS <lib>...] [TIMEOUT <s>])
# One GoogleTest program from <dir>/tests/*.cpp (default: the current folder).
# Every test runs in its own process with a fresh private registry, home,
# config and temp folder (see platform/testing).
function(vindral_add_tests name)
  cmake_parse_arguments(T "GUI;XVFB" "FOLDER;TIMEOUT" "LIBS" ${ARGN})
  if(NOT T_FOLDER)
    set(T_FOLDER ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS RELATIVE ${T_FOLDER}/tests
    ${T_FOLDER}/tests/*.cpp ${T_FOLDER}/tests/*.h)
  list(FILTER sources EXCLUDE REGEX "^(data|tools)/")
  list(TRANSFORM sources PREPEND ${T_FOLDER}/tests/)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  if(T_GUI)
    target_link_libraries(${name} PRIVATE vindral_gui_test_main Qt6::Test)
  else()
    target_link_libraries(${name} PRIVATE vindral_test_main)
  endif()
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock)
  vindral_test_program_flags(${name})
  target_compile_definitions(${name} PRIVATE
    VINDRAL_TEST_SOURCE_DIR="${T_FOLDER}/tests"
    VINDRAL_BINARY_DIR="${CMAKE_BINARY_DIR}")
  # gtest_discover_tests flattens list-valued properties, so an ENVIRONMENT of
  # more than one entry would reach the tests with its first entry only; the
  # folders are handed over by env(1) as the tests' launcher instead.
  set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR
    "env;VINDRAL_TEST_SOURCE_DIR=${T_FOLDER}/tests;${VINDRAL_TEST_ENVIRONMENT}")
  if(T_XVFB)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
      PROPERTIES TIMEOUT ${T_TIMEOUT} ENVIRONMENT "QT_QPA_PLATFORM=offscreen" LABELS xvfb)
  else()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
      PROPERTIES TIMEOUT ${T_TIMEOUT} ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  endif()
endfunction()

# vindral_add_isolated_test(<name> COMMAND <cmd>...): a plain CTest test run
# with a fresh private registry, home, config and temp folder.
function(vindral_add_isolated_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "COMMAND" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  add_test(NAME ${name} COMMAND ${VINDRAL_ISOLATE} ${T_COMMAND})
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;${VINDRAL_TEST_ENVIRONMENT}")
endfunction()

# vindral_add_display_test(<name> PROGRAM <test program> FILTER <gtest filter>
#   [SCREEN <WxHxD>] [WINDOW_MANAGER] [SHARED_DISPLAY] [TIMEOUT <s>] [ENV <VAR=value>...])
# A test program's tests that need real windows, isolated as above: on an X
# display of their own through cmake/own-display.sh (with a window manager where one is
# installed, for dialogs that are framed as on a desktop), or with
# SHARED_DISPLAY on the display scripts/test starts. Skipped (77) without.
function(vindral_add_display_test name)
  cmake_parse_arguments(T "WINDOW_MANAGER;SHARED_DISPLAY" "PROGRAM;FILTER;SCREEN;TIMEOUT" "ENV" ${ARGN})
  if(NOT T_SCREEN)
    set(T_SCREEN 1280x1024x24)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  if(T_SHARED_DISPLAY)
    set(display sh -c "[ -n \"$DISPLAY\" ] || exit 77\; exec \"$@\"" sh)
  elseif(T_WINDOW_MANAGER)
    set(display sh -c "[ -x /usr/bin/Xvfb ] || exit 77\; exec ${PROJECT_SOURCE_DIR}/cmake/own-display.sh -s '-screen 0 ${T_SCREEN}' sh -c '(command -v openbox >/dev/null && openbox &) \; sleep 0.5\; exec \"$@\"' sh \"$@\"" sh)
  else()
    set(display sh -c "[ -x /usr/bin/Xvfb ] || exit 77\; exec ${PROJECT_SOURCE_DIR}/cmake/own-display.sh -s '-screen 0 ${T_SCREEN}' \"$@\"" sh)
  endif()
  add_test(NAME ${name}
    COMMAND ${display} ${VINDRAL_ISOLATE} env QT_QPA_PLATFORM=xcb VINDRAL_TEST_SOURCE_DIR=${CMAKE_CURRENT_SOURCE_DIR}/tests
      ${T_ENV} $<TARGET_FILE:${T_PROGRAM}> --gtest_filter=${T_FILTER})
  set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT ${T_TIMEOUT} LABELS xvfb
    ENVIRONMENT "${VINDRAL_TEST_ENVIRONMENT}")
endfunction()

# vindral_add_fuzzer(<name> SOURCES <src>... LIBS <lib>... CORPUS <dir> [MAX_LEN <bytes>])
# With VINDRAL_FUZZ (clang) a libFuzzer program; otherwise a program that
# feeds every file of the corpus once, run by CTest, so the corpus inputs stay green.
# Every fuzzer joins the target "fuzzers" and the list build/fuzzers.txt
# (name, program, corpus, largest input to try; 0 for libFuzzer's own choice),
# which scripts/fuzz walks.
function(vindral_add_fuzzer name)
  cmake_parse_arguments(F "" "CORPUS;MAX_LEN" "SOURCES;LIBS" ${ARGN})
  if(NOT F_MAX_LEN)
    set(F_MAX_LEN 0)
  endif()
  add_executable(${name} ${F_SOURCES})
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  if(VINDRAL_FUZZ)
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    # In the fuzz tree CTest runs each target for a while (label "fuzz"):
    # ctest -L fuzz; scripts/fuzz does the same and sums up.
    set(work ${CMAKE_BINARY_DIR}/fuzz-runs/${name})
    set(cap)
    if(F_MAX_LEN)
      set(cap -max_len=${F_MAX_LEN})
    endif()
    add_test(NAME fuzz_run_${name}
      COMMAND ${CMAKE_COMMAND} -E env UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
              $<TARGET_FILE:${name}> -max_total_time=${VINDRAL_FUZZ_SECONDS} -print_final_stats=1
              -rss_limit_mb=2048 -timeout=25 -artifact_prefix=${work}/artifacts/ ${cap} ${work}/corpus ${F_CORPUS})
    math(EXPR limit "${VINDRAL_FUZZ_SECONDS} + 120")
    set_tests_properties(fuzz_run_${name} PROPERTIES LABELS fuzz TIMEOUT ${limit})
    file(MAKE_DIRECTORY ${work}/corpus ${work}/artifacts)
  else()
    target_link_libraries(${name} PRIVATE vindral_fuzz_driver)
    vindral_add_isolated_test(fuzz_corpus_${name} COMMAND $<TARGET_FILE:${name}> ${F_CORPUS})
  endif()
  if(NOT TARGET fuzzers)
    add_custom_target(fuzzers)
  endif()
  add_dependencies(fuzzers ${name})
  set_property(GLOBAL APPEND PROPERTY VINDRAL_FUZZERS "${name}\t$<TARGET_FILE:${name}>\t${F_CORPUS}\t${F_MAX_LEN}\n")
endfunction()

# Writes build/fuzzers.txt; called once, after every folder has added its fuzzers.
function(vindral_write_fuzzer_list)
  get_property(lines GLOBAL PROPERTY VINDRAL_FUZZERS)
  string(JOIN "" text ${lines})
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/fuzzers.txt CONTENT "${text}")
endfunction()

# vindral_add_fuzzers(<folder> LIBS <lib>... UNITS <Unit>... [MAX_LEN <Unit>=<bytes>...])
# One fuzz target per unit, all laid out alike: the source <folder>/fuzz/Fuzz<Unit>.cpp,
# the starting corpus <folder>/fuzz/corpus/<unit>/ and the target fuzz_<unit> (unit in lower case).
# MAX_LEN caps the inputs a slow target tries, so its time goes to breadth.
function(vindral_add_fuzzers folder)
  cmake_parse_arguments(F "" "" "LIBS;UNITS;MAX_LEN" ${ARGN})
  foreach(unit ${F_UNITS})
    string(TOLOWER ${unit} lower)
    set(max_len 0)
    foreach(cap ${F_MAX_LEN})
      if(cap MATCHES "^${unit}=([0-9]+)$")
        set(max_len ${CMAKE_MATCH_1})
      endif()
    endforeach()
    vindral_add_fuzzer(fuzz_${lower} SOURCES ${folder}/fuzz/Fuzz${unit}.cpp LIBS ${F_LIBS}
      CORPUS ${folder}/fuzz/corpus/${lower} MAX_LEN ${max_len})
  endforeach()
endfunction()

# Programs no test runs, made by hand when their output is wanted: the
# corpus writers, the screenshot programs without a test, the table
# generator and the gallery. The sanitizer tree builds what the suite runs.
set(VINDRAL_TOOLS_OUTSIDE_SUITE controls_gallery make_unicode_case_table shell_fuzz_corpus
  view_fuzz_corpus vector_screenshots magnifier_screenshots)

# vindral_keep_system_libraries_loaded(): in the sanitizer tree, every
# program keeps the system libraries it unloads (platform/loader), so that
# LeakSanitizer still names what they hold at exit. The object is linked into
# each program, as a static library's member would be left out wherever
# nothing asks for it, and the program exports its dlclose so that the
# libraries' own calls reach it.
function(vindral_keep_system_libraries_loaded)
  add_library(vindral_keep_loaded OBJECT ${PROJECT_SOURCE_DIR}/platform/loader/KeepSystemLibrariesLoaded.cpp)
  set(folders ${PROJECT_SOURCE_DIR})
  while(folders)
    list(POP_FRONT folders folder)
    get_property(below DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
    list(APPEND folders ${below})
    get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      if(type STREQUAL "EXECUTABLE")
        target_sources(${target} PRIVATE $<TARGET_OBJECTS:vindral_keep_loaded>)
        target_link_options(${target} PRIVATE LINKER:--export-dynamic-symbol=dlclose)
      endif()
    endforeach()
  endwhile()
endfunction()

# vindral_finish_tree(): called once, after every folder has made its targets.
function(vindral_finish_tree)
  vindral_write_fuzzer_list()
  vindral_precompile_libraries()
  if(VINDRAL_ASAN)
    vindral_keep_system_libraries_loaded()
    foreach(tool IN LISTS VINDRAL_TOOLS_OUTSIDE_SUITE)
      if(TARGET ${tool})
        set_target_properties(${tool} PROPERTIES EXCLUDE_FROM_ALL TRUE)
      endif()
    endforeach()
  endif()
endfunction()
