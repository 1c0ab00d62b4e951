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
    set(where --output $<TARGET_FILE_DIR:${target}>/$<TARGET_FILE_BASE_NAME:${target}>.krx)
  endif()
  add_dependencies(${target} krx_debug_info)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND $<TARGET_FILE:krx_debug_info> $<TARGET_FILE:${target}> ${where} --source-root ${PROJECT_SOURCE_DIR}
    COMMENT "Debug information for ${target}"
    VERBATIM)
endfunction()
