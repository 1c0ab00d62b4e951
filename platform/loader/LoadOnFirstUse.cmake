# vindral_load_on_first_use(<target> <soname>...)
#
# The named shared libraries are loaded when the program first calls one of
# their functions, not when it starts: for each library an entry is written
# for every function it exports (one jump through a slot that leads to the
# resolver first, to the library's own function after), so nothing of the
# program refers to the library itself and `--as-needed` leaves it out of
# the program's needs. Only for libraries whose users reach nothing but
# functions (no variables); only on x86-64, elsewhere they stay linked.
function(vindral_load_on_first_use target)
  if(NOT CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64)$")
    return()
  endif()
  set(done_names "")
  foreach(soname IN LISTS ARGN)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${soname}
      OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT IS_ABSOLUTE "${path}" OR NOT EXISTS "${path}")
      message(WARNING "${soname} not found: it stays linked")
      continue()
    endif()
    execute_process(COMMAND ${CMAKE_NM} -D --defined-only --format=posix ${path}
      OUTPUT_VARIABLE symbols RESULT_VARIABLE nm_failed)
    if(nm_failed)
      message(WARNING "${soname}: no symbol list: it stays linked")
      continue()
    endif()
    string(MAKE_C_IDENTIFIER "${soname}" id)
    # Functions only (text, weak text, indirect functions); the version
    # suffix does not belong to the name dlsym looks for.
    string(REGEX MATCHALL "(^|\n)[A-Za-z_][A-Za-z0-9_]*(@@?[A-Za-z0-9_.]+)? [TWi] " lines "${symbols}")
    set(names "")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^\n?([A-Za-z0-9_]+).*" "\\1" name "${line}")
      if(NOT name IN_LIST done_names AND NOT name IN_LIST names)
        list(APPEND names ${name})
      endif()
    endforeach()
    list(APPEND done_names ${names})
    list(LENGTH names count)
    if(count EQUAL 0)
      continue()
    endif()
    set(c_names "")
    set(entries "")
    set(slots "")
    set(index 0)
    foreach(name IN LISTS names)
      string(APPEND c_names "    \"${name}\",\n")
      string(APPEND entries
        "  .globl ${name}\n  .hidden ${name}\n  .type ${name}, @function\n  .p2align 4\n${name}:\n"
        "  endbr64\n  jmp *vdl_${id}_slots+${index}*8(%rip)\n.Llazy_${index}:\n  pushq $${index}\n  jmp .Lresolve\n"
        "  .size ${name}, .-${name}\n")
      string(APPEND slots "  .quad .Llazy_${index}\n")
      math(EXPR index "${index} + 1")
    endforeach()
    set(file ${CMAKE_CURRENT_BINARY_DIR}/load_on_first_use/${id}.cpp)
    string(CONCAT text "// Written by LoadOnFirstUse.cmake from the exports of ${path}.\n"
      "#include \"platform/loader/LoadOnFirstUse.h\"\n\n"
      "extern \"C\" {\n"
      "__attribute__((visibility(\"hidden\"))) extern void* vdl_${id}_slots[];\n"
      "static const char* const Names[] = {\n${c_names}};\n"
      "__attribute__((visibility(\"hidden\"), used)) vindral::TLoadOnFirstUse vdl_${id}_library = {\n"
      "    \"${soname}\", Names, vdl_${id}_slots, nullptr};\n"
      "}\n\n"
      "__asm__(R\"(\n"
      "  .pushsection .text.vdl_${id}, \"ax\", @progbits\n"
      "${entries}"
      # [rsp] holds the slot's index; every register that may carry an
      # argument (rax: the vector count of a variadic call) is kept.
      ".Lresolve:\n"
      "  pushq %rdi\n  pushq %rsi\n  pushq %rdx\n  pushq %rcx\n  pushq %r8\n  pushq %r9\n  pushq %rax\n"
      "  subq $136, %rsp\n"
      "  movdqu %xmm0, 0(%rsp)\n  movdqu %xmm1, 16(%rsp)\n  movdqu %xmm2, 32(%rsp)\n  movdqu %xmm3, 48(%rsp)\n"
      "  movdqu %xmm4, 64(%rsp)\n  movdqu %xmm5, 80(%rsp)\n  movdqu %xmm6, 96(%rsp)\n  movdqu %xmm7, 112(%rsp)\n"
      "  leaq vdl_${id}_library(%rip), %rdi\n"
      "  movq 192(%rsp), %rsi\n"
      "  call VindralResolveOnFirstUse\n"
      "  movq %rax, %r11\n"
      "  movdqu 0(%rsp), %xmm0\n  movdqu 16(%rsp), %xmm1\n  movdqu 32(%rsp), %xmm2\n  movdqu 48(%rsp), %xmm3\n"
      "  movdqu 64(%rsp), %xmm4\n  movdqu 80(%rsp), %xmm5\n  movdqu 96(%rsp), %xmm6\n  movdqu 112(%rsp), %xmm7\n"
      "  addq $136, %rsp\n"
      "  popq %rax\n  popq %r9\n  popq %r8\n  popq %rcx\n  popq %rdx\n  popq %rsi\n  popq %rdi\n"
      "  addq $8, %rsp\n"
      "  jmp *%r11\n"
      "  .popsection\n"
      "  .pushsection .data.vdl_${id}, \"aw\", @progbits\n"
      "  .p2align 3\n"
      "  .globl vdl_${id}_slots\n  .hidden vdl_${id}_slots\n"
      "vdl_${id}_slots:\n${slots}"
      "  .popsection\n"
      ")\");\n")
    # Rewritten only when it changes, so a new configure does not rebuild it.
    set(old "")
    if(EXISTS ${file})
      file(READ ${file} old)
    endif()
    if(NOT old STREQUAL text)
      file(WRITE ${file} "${text}")
    endif()
    target_sources(${target} PRIVATE ${file})
  endforeach()
  target_link_libraries(${target} PRIVATE vindral_platform)
endfunction()

# vindral_link_for_start_up(<target>): a program whose start-up counts.
# Libraries it does not call are left out of its needs, and the dynamic
# loader touches fewer pages: the relative relocations packed, GNU hash
# tables only.
# lld only warns about a -z value it does not know, so the check makes
# warnings fatal to see whether the tree's linker packs at all.
include(CheckLinkerFlag)
check_linker_flag(CXX "LINKER:--fatal-warnings,-z,pack-relative-relocs" VINDRAL_LINKER_PACKS_RELOCS)
function(vindral_link_for_start_up target)
  target_link_options(${target} PRIVATE LINKER:--as-needed LINKER:-O1 LINKER:--hash-style=gnu
    $<$<BOOL:${VINDRAL_LINKER_PACKS_RELOCS}>:LINKER:-z,pack-relative-relocs>)
endfunction()
