# Guest test programs (MIPS, built with the Debian cross compiler).
#
# halcyne_guest_program(<name> SOURCES <file.c|file.S>... [LINK_ADDRESS <address>] [LINKER_SCRIPT <file>])
#   Compiles the sources for an R3000 (MIPS I, soft float, no PIC, no small data, freestanding,
#   -O2), links them with tools/guest/crt0.S and tools/guest/guest_rt.c (memcpy, memset, memmove,
#   memcmp) by tools/guest/guest.ld at 0x80010000 (or at LINK_ADDRESS: a driver that calls into
#   code loaded at 0x80010000, such as the game's text; or by LINKER_SCRIPT: a program whose
#   image holds code and data at fixed addresses), and wraps the ELF into
#   ${CMAKE_CURRENT_BINARY_DIR}/<name>.exe with halcyne-psxexe. No libgcc is linked: 64-bit
#   division and floating point are unavailable to guest code. The program's main returns into
#   crt0, which executes `break 0` with the result in v0 and a0 (see tools/guest/crt0.S).
#   Makes the target halcyne_guest_<name>, whose properties HALCYNE_GUEST_EXE and
#   HALCYNE_GUEST_ELF hold the two paths, and sets HALCYNE_GUEST_<name>_EXE in the caller's scope.
#
# halcyne_guest_use(<target> <name>...)
#   Makes <target> depend on the programs and gives it the compile definitions
#   HALCYNE_GUEST_<NAME>_EXE and HALCYNE_GUEST_<NAME>_ELF (NAME upper-cased, other characters
#   than letters and digits as '_'): string literals with the absolute paths. The programs may be
#   defined before or after this call, in any folder.

find_program(HALCYNE_MIPS_CC mipsel-linux-gnu-gcc REQUIRED)

set(HALCYNE_GUEST_DIR ${CMAKE_CURRENT_LIST_DIR}/../tools/guest)
cmake_path(NORMAL_PATH HALCYNE_GUEST_DIR)
set(HALCYNE_GUEST_CFLAGS
  -march=r3000 -mabi=32 -msoft-float -mno-abicalls -fno-pic -G0
  -ffreestanding -fno-builtin -fno-tree-loop-distribute-patterns -nostdlib
  -O2 -g -Wall -Wextra)
set(HALCYNE_GUEST_LDFLAGS
  -static -no-pie -Wl,--build-id=none -Wl,-z,max-page-size=16)

function(_halcyne_guest_compile out_obj src objdir)
  cmake_path(ABSOLUTE_PATH src BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE OUTPUT_VARIABLE abs)
  string(MD5 tag "${abs}")
  string(SUBSTRING "${tag}" 0 8 tag)
  cmake_path(GET abs FILENAME base)
  set(obj ${objdir}/${base}.${tag}.o)
  add_custom_command(
    OUTPUT ${obj}
    COMMAND ${HALCYNE_MIPS_CC} ${HALCYNE_GUEST_CFLAGS} -I${HALCYNE_GUEST_DIR}
            -MD -MF ${obj}.d -c ${abs} -o ${obj}
    DEPENDS ${abs}
    DEPFILE ${obj}.d
    COMMENT "Compiling guest ${base}"
    VERBATIM)
  set(${out_obj} ${obj} PARENT_SCOPE)
endfunction()

function(halcyne_guest_program name)
  cmake_parse_arguments(ARG "" "LINK_ADDRESS;LINKER_SCRIPT" "SOURCES" ${ARGN})
  if(NOT ARG_SOURCES)
    message(FATAL_ERROR "halcyne_guest_program(${name}): no SOURCES")
  endif()
  set(objdir ${CMAKE_CURRENT_BINARY_DIR}/guest_${name})
  set(elf ${objdir}/${name}.elf)
  set(exe ${CMAKE_CURRENT_BINARY_DIR}/${name}.exe)
  set(link_flags)
  set(script ${HALCYNE_GUEST_DIR}/guest.ld)
  if(ARG_LINKER_SCRIPT)
    cmake_path(ABSOLUTE_PATH ARG_LINKER_SCRIPT BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE OUTPUT_VARIABLE script)
  endif()
  if(ARG_LINK_ADDRESS)
    set(link_flags -Wl,--defsym,_link_address=${ARG_LINK_ADDRESS})
  endif()
  set(objs)
  foreach(src ${HALCYNE_GUEST_DIR}/crt0.S ${HALCYNE_GUEST_DIR}/guest_rt.c ${ARG_SOURCES})
    _halcyne_guest_compile(obj ${src} ${objdir})
    list(APPEND objs ${obj})
  endforeach()
  add_custom_command(
    OUTPUT ${elf}
    COMMAND ${HALCYNE_MIPS_CC} ${HALCYNE_GUEST_CFLAGS} ${HALCYNE_GUEST_LDFLAGS} -T ${script} ${link_flags}
            -Wl,-Map=${objdir}/${name}.map ${objs} -o ${elf}
    DEPENDS ${objs} ${script}
    COMMENT "Linking guest ${name}.elf"
    VERBATIM)
  add_custom_command(
    OUTPUT ${exe}
    COMMAND $<TARGET_FILE:halcyne-psxexe> ${elf} ${exe}
    DEPENDS ${elf} halcyne-psxexe
    COMMENT "Wrapping guest ${name}.exe"
    VERBATIM)
  add_custom_target(halcyne_guest_${name} ALL DEPENDS ${exe})
  set_target_properties(halcyne_guest_${name} PROPERTIES HALCYNE_GUEST_EXE ${exe} HALCYNE_GUEST_ELF ${elf})
  set(HALCYNE_GUEST_${name}_EXE ${exe} PARENT_SCOPE)
endfunction()

function(halcyne_guest_use target)
  foreach(name ${ARGN})
    string(TOUPPER "${name}" macro)
    string(MAKE_C_IDENTIFIER "${macro}" macro)
    add_dependencies(${target} halcyne_guest_${name})
    target_compile_definitions(${target} PRIVATE
      "HALCYNE_GUEST_${macro}_EXE=\"$<TARGET_PROPERTY:halcyne_guest_${name},HALCYNE_GUEST_EXE>\""
      "HALCYNE_GUEST_${macro}_ELF=\"$<TARGET_PROPERTY:halcyne_guest_${name},HALCYNE_GUEST_ELF>\"")
  endforeach()
endfunction()
