# The program copied with its BIOS into a fresh folder and run there headless on a disc that the
# disc tool made with a guest program as its boot executable; then the same with the game's
# configuration beside it, as the build installs it. Arguments: HALCYNE, BIOS, MKDISC, GUEST_EXE,
# WORK, GAME_TOML.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/disc_root)
# Without a configuration: outside the build tree, where no game.toml lies above the program.
execute_process(COMMAND mktemp -d OUTPUT_VARIABLE outside OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "mktemp failed: ${rc}")
endif()
set(APP ${outside}/app)
file(MAKE_DIRECTORY ${APP}/bios)
file(COPY ${HALCYNE} DESTINATION ${APP})
file(COPY_FILE ${BIOS} ${APP}/bios/dazedude.bin)
file(COPY_FILE ${GUEST_EXE} ${WORK}/disc_root/GAME.EXE)
file(WRITE ${WORK}/disc_root/SYSTEM.CNF "BOOT = cdrom:\\GAME.EXE;1\r\nTCB = 4\r\nEVENT = 10\r\nSTACK = 801FFF00\r\n")
execute_process(COMMAND ${MKDISC} ${WORK}/disc_root ${WORK}/game.cue RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "halcyne-mkdisc failed: ${rc}")
endif()

execute_process(
  COMMAND ${CMAKE_COMMAND} -E env PSX_FAIL_FAST_UNKNOWN_DISPATCH=0 --unset=PSX_HEADLESS --unset=PSX_LOAD_SLOT
          ${APP}/halcyne --headless --disc ${WORK}/game.cue
  WORKING_DIRECTORY ${WORK}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 100)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "exit ${rc}\n--- stdout\n${out}\n--- stderr\n${err}")
endif()

# The milestones of the run, in this order.
set(at 0)
foreach(line
    "halcyne runtime: loading BIOS from [^\n]*dazedude.bin\n"
    "halcyne: renderer backend requested: software[^\n]*\n"
    "halcyne: headless frontend enabled\n"
    "halcyne: bios_backend=[^\n]*  bios_boot=LLE \\(real intro\\)  image=[^\n]+\n"
    "halcyne runtime: executing from PC=0xBFC00000\n"
    "halcyne runtime: execution completed, PC=0x[0-9A-F]+\n")
  string(SUBSTRING "${out}" ${at} -1 rest)
  string(REGEX MATCH "${line}" found "${rest}")
  if(NOT found)
    message(FATAL_ERROR "missing in order: ${line}\n--- stdout\n${out}\n--- stderr\n${err}")
  endif()
  string(FIND "${rest}" "${found}" pos)
  string(LENGTH "${found}" len)
  math(EXPR at "${at} + ${pos} + ${len}")
endforeach()

# The exit trace parses, with its three header words and a 40-word stack.
file(READ ${WORK}/psx_cps_exit_trace.json trace)
string(JSON pc GET "${trace}" final_pc)
string(JSON seq GET "${trace}" fntrace_seq)
string(JSON tail LENGTH "${trace}" tail)
string(JSON stack LENGTH "${trace}" stack)
if(NOT pc MATCHES "^0x[0-9A-F][0-9A-F][0-9A-F][0-9A-F][0-9A-F][0-9A-F][0-9A-F][0-9A-F]$" OR NOT stack EQUAL 40)
  message(FATAL_ERROR "exit trace: pc ${pc} stack ${stack}\n${trace}")
endif()
# Where the BIOS could go no further is named in one plain line.
if(NOT err MATCHES "halcyne: the run stopped at 0x[0-9A-F]+ \\(called from 0x[0-9A-F]+\\): this build has no code for that routine yet\n")
  message(FATAL_ERROR "no line naming where the run stopped\n--- stderr\n${err}")
endif()
message(STATUS "ran to ${pc}; ${seq} traced calls, ${tail} in the tail")
file(REMOVE_RECURSE ${outside})

# As installed, with the game's configuration beside the program: start-up reads it, but the
# guest program is not the game's, so the disc boots through the shell as without it and the
# guest program runs to its end. Without --game the text image guard stays unarmed, so no
# generated game code runs over the guest program.
file(MAKE_DIRECTORY ${WORK}/installed/bios)
file(COPY ${HALCYNE} DESTINATION ${WORK}/installed)
file(COPY_FILE ${BIOS} ${WORK}/installed/bios/dazedude.bin)
file(COPY_FILE ${GAME_TOML} ${WORK}/installed/game.toml)
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env PSX_FAIL_FAST_UNKNOWN_DISPATCH=0 --unset=PSX_HEADLESS --unset=PSX_LOAD_SLOT
          ${WORK}/installed/halcyne --headless --disc ${WORK}/game.cue
  WORKING_DIRECTORY ${WORK}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 100)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "installed: exit ${rc}\n--- stdout\n${out}\n--- stderr\n${err}")
endif()
foreach(line
    "halcyne: loaded game config [^\n]*/installed/game\\.toml"
    "halcyne: [^\n]*/installed/game\\.toml is for another program \\(entry 0x[0-9A-F]+\\)"
    "bios_boot=LLE \\(real intro\\)"
    "halcyne runtime: execution completed, PC=0x00000000\n")
  if(NOT out MATCHES "${line}")
    message(FATAL_ERROR "installed: missing ${line}\n--- stdout\n${out}\n--- stderr\n${err}")
  endif()
endforeach()
if(out MATCHES "text image guard armed")
  message(FATAL_ERROR "installed: the guard was armed without --game\n--- stdout\n${out}")
endif()
