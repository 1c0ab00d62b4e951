# CMake functions that give one of our programs its debug-information data
# (for the exception handler's unit, procedure and line of a fault) and its
# version record (for the log, the splash and the about box).

set(VINDRAL_PROGRAM_INFO_DIR ${CMAKE_CURRENT_LIST_DIR})

# vindral_add_debug_info(<target> [APPEND])
# After every link of <target>, writes "<program>.krx" beside the program
# (the program's name with its extension replaced by ".krx"), or with APPEND
# puts the data behind the program file's own data. Call it after any strip
# step of the target, so the data are made from the final file.
function(vindral_add_debug_info target)
  cmake_parse_arguments(D "APPEND" "" "" ${ARGN})
  if(D_APPEND)
    set(where --append)
  else()
    set(where --output $<TARGET_FILE_DIR:${target}>/$<TARGET_FILE_PREFIX:${target}>$<TARGET_FILE_BASE_NAME:${target}>.krx)
  endif()
  add_dependencies(${target} krx_debug_info)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND $<TARGET_FILE:krx_debug_info> $<TARGET_FILE:${target}> ${where} --source-root ${PROJECT_SOURCE_DIR} --build-root ${CMAKE_BINARY_DIR}
    COMMENT "Debug information for ${target}"
    VERBATIM)
endfunction()

# The texts every program's version record starts from; a program can give
# its own with the arguments of vindral_add_version_info.
set(VINDRAL_COMPANY "Tarnwick" CACHE STRING "Maker's name in the programs' version records")
set(VINDRAL_COPYRIGHT "Copyright © Tarnwick" CACHE STRING "Copyright text of the programs' version records")
set(VINDRAL_MAIL "" CACHE STRING "Maker's mail address shown in the about box")
set(VINDRAL_INTERNET "" CACHE STRING "Maker's web address shown in the about box")
set(VINDRAL_LICENCE "" CACHE STRING "Licence text shown in the about box")

function(_vindral_c_string out text)
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\"" "\\\"" text "${text}")
  string(REPLACE "\n" "\\n" text "${text}")
  set(${out} "\"${text}\"" PARENT_SCOPE)
endfunction()

# vindral_add_version_info(<target> [DESCRIPTION <text>] [PRODUCT <text>]
#   [COMPANY <text>] [COPYRIGHT <text>] [COMMENTS <text>] [MAIL <text>]
#   [INTERNET <text>] [LICENCE <text>] [VERSION <a.b.c.d>] [PRE_RELEASE])
# Compiles the version record into <target>: file and product version from
# the CMake project version (or VERSION), the texts of the version block and
# the pre-release flag. The log, the splash and the about box read it.
function(vindral_add_version_info target)
  cmake_parse_arguments(V "PRE_RELEASE;DEBUG"
    "DESCRIPTION;PRODUCT;COMPANY;COPYRIGHT;COMMENTS;MAIL;INTERNET;LICENCE;VERSION;TRADEMARKS" "" ${ARGN})
  if(NOT V_VERSION)
    set(V_VERSION ${PROJECT_VERSION})
  endif()
  string(REPLACE "." ";" parts "${V_VERSION}")
  list(LENGTH parts count)
  while(count LESS 4)
    list(APPEND parts 0)
    list(LENGTH parts count)
  endwhile()
  list(SUBLIST parts 0 4 parts)
  list(JOIN parts "." numbers)
  foreach(field PRODUCT COMPANY COPYRIGHT MAIL INTERNET LICENCE)
    if(NOT DEFINED V_${field})
      if(field STREQUAL "PRODUCT")
        set(V_PRODUCT "${PROJECT_NAME}")
      else()
        set(V_${field} "${VINDRAL_${field}}")
      endif()
    endif()
  endforeach()
  if(NOT V_DESCRIPTION)
    set(V_DESCRIPTION "${target}")
  endif()
  set(flags 0)
  if(V_DEBUG)
    math(EXPR flags "${flags} | 1")
  endif()
  if(V_PRE_RELEASE)
    math(EXPR flags "${flags} | 2")
  endif()
  set(record "")
  foreach(pair
      "FixedFileVersion=${numbers}" "FixedProductVersion=${numbers}" "FileFlags=${flags}"
      "CompanyName=${V_COMPANY}" "FileDescription=${V_DESCRIPTION}" "FileVersion=${numbers}"
      "InternalName=${target}" "LegalCopyright=${V_COPYRIGHT}" "LegalTrademarks=${V_TRADEMARKS}"
      "OriginalFilename=$<TARGET_FILE_NAME:${target}>" "ProductName=${V_PRODUCT}" "ProductVersion=${numbers}"
      "Comments=${V_COMMENTS}" "Mail=${V_MAIL}" "Internet=${V_INTERNET}" "Licence=${V_LICENCE}")
    string(FIND "${pair}" "=" at)
    string(SUBSTRING "${pair}" 0 ${at} key)
    math(EXPR at "${at} + 1")
    string(SUBSTRING "${pair}" ${at} -1 value)
    _vindral_c_string(key "${key}")
    _vindral_c_string(value "${value}")
    string(APPEND record "    ${key} \"\\0\" ${value} \"\\0\"\n")
  endforeach()
  set(source ${CMAKE_CURRENT_BINARY_DIR}/${target}_version_record.cpp)
  file(GENERATE OUTPUT ${source} CONTENT
"// Made by vindral_add_version_info for ${target}; the program reads it from its own file.
[[gnu::used, gnu::retain, gnu::section(\".vindral_version\")]] const char kVindralVersionRecord[] =
    \"VINDRALVERSION\" \"\\0\"
${record}    \"\\0\";
")
  target_sources(${target} PRIVATE ${source})
endfunction()
