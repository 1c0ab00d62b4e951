# Precompiled headers for the test tree (scripts/test). There every source is
# compiled with AddressSanitizer and UBSan from scratch on each CI run, and
# about a third of a source's compile time goes to parsing the standard
# library, Qt and GoogleTest again. The optimised build/ does without: ccache
# keeps it warm, and the headers stay exactly as each source includes them.
option(VINDRAL_PCH "Precompiled headers for the libraries and test programs" ${VINDRAL_ASAN})

# The headers most sources include. Qt's are taken only where the target sees
# the module's own folder, so a library without Qt (or without widgets) never
# gets declarations it does not link. QtTest stays out: its headers test the
# per-program QT_TESTCASE_* macros, which would make one shared header invalid
# for every other program.
set(VINDRAL_PCH_DIR ${CMAKE_BINARY_DIR}/precompiled)
set(VINDRAL_PCH_COMMON ${VINDRAL_PCH_DIR}/VindralCommon.h)
set(VINDRAL_PCH_TESTS ${VINDRAL_PCH_DIR}/VindralTests.h)
if(VINDRAL_PCH)
  set(text "#pragma once\n")
  foreach(header algorithm array atomic chrono cmath cstddef cstdint cstdio cstdlib cstring
                 filesystem fstream functional map memory mutex optional set sstream stdexcept
                 string string_view thread unordered_map utility vector)
    string(APPEND text "#include <${header}>\n")
  endforeach()
  foreach(header QtCore/QByteArray QtCore/QString QtCore/QStringList QtCore/QTimer QtGui/QColor
                 QtGui/QImage QtGui/QPainter QtWidgets/QApplication QtWidgets/QWidget)
    get_filename_component(name ${header} NAME)
    string(APPEND text "#if __has_include(<${name}>)\n#include <${header}>\n#endif\n")
  endforeach()
  file(CONFIGURE OUTPUT ${VINDRAL_PCH_COMMON} CONTENT "${text}")
  file(CONFIGURE OUTPUT ${VINDRAL_PCH_TESTS} CONTENT
    "#pragma once\n#include \"VindralCommon.h\"\n#include <gmock/gmock.h>\n#include <gtest/gtest.h>\n")
  file(CONFIGURE OUTPUT ${VINDRAL_PCH_DIR}/PchHost.cpp CONTENT "int main() { return 0; }\n")

  # Every test program shares one precompiled header (some 190 MB each),
  # made by this small program with the test programs' own options. GCC takes
  # it wherever each macro defined for it is defined alike, and macros it never
  # reads may be added: so it sees Qt Core's macros, which every test program
  # has, and only the include folders of Qt's GUI modules, not their
  # QT_GUI_LIB and QT_WIDGETS_LIB, which not every test program has.
  add_executable(vindral_pch_tests ${VINDRAL_PCH_DIR}/PchHost.cpp)
  target_link_libraries(vindral_pch_tests PRIVATE Qt6::Core GTest::gtest GTest::gmock)
  target_include_directories(vindral_pch_tests SYSTEM PRIVATE
    $<TARGET_PROPERTY:Qt6::Gui,INTERFACE_INCLUDE_DIRECTORIES> $<TARGET_PROPERTY:Qt6::Widgets,INTERFACE_INCLUDE_DIRECTORIES>)
  target_precompile_headers(vindral_pch_tests PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:${VINDRAL_PCH_TESTS}>")
  if(VINDRAL_ASAN)
    target_compile_options(vindral_pch_tests PRIVATE -Og)
  endif()
endif()

# vindral_test_program_flags(<target>): what every test program is compiled
# with beyond the tree's flags. Under the sanitizers a test's own code is
# built with -Og: it drives the libraries (still -O1) and holds little of the
# run time, while GoogleTest's expanded macros take half as long again at -O1.
# The sanitizers check -Og code as fully, and the reports keep file and line.
function(vindral_test_program_flags target)
  if(VINDRAL_ASAN)
    target_compile_options(${target} PRIVATE -Og)
  endif()
  if(VINDRAL_PCH)
    target_precompile_headers(${target} REUSE_FROM vindral_pch_tests)
  endif()
endfunction()

# vindral_precompile_libraries(): gives every library and program of the
# tree below the top folder the common header (a precompiled header of its
# own, as the flags differ from target to target), except the test programs,
# which share theirs, and programs of one or two sources, for which a header
# of their own costs more than it saves. Called once, after every folder.
function(vindral_precompile_libraries)
  if(NOT VINDRAL_PCH)
    return()
  endif()
  set(folders ${PROJECT_SOURCE_DIR})
  while(folders)
    list(POP_FRONT folders folder)
    get_property(below DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
    list(APPEND folders ${below})
    get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|EXECUTABLE)$")
        continue()
      endif()
      get_target_property(reused ${target} PRECOMPILE_HEADERS_REUSE_FROM)
      get_target_property(own ${target} PRECOMPILE_HEADERS)
      if(reused OR own)
        continue()
      endif()
      get_target_property(sources ${target} SOURCES)
      list(FILTER sources INCLUDE REGEX "\\.cpp$")
      list(LENGTH sources count)
      if(count LESS 3)
        continue()
      endif()
      target_precompile_headers(${target} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:${VINDRAL_PCH_COMMON}>")
    endforeach()
  endwhile()
endfunction()
