# The program run headless on the built game disc with the game.toml beside it, then with the
# same configuration on a disc whose boot executable is another program (one that jumps to 0),
# and the demo disc with the configuration the build installs beside the program.
# Arguments: HALCYNE, CUE, GAME_TOML, MKDISC, OTHER_EXE, DEMO_CUE, WORK, INSTALLED_GAME_TOML.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/other)
file(COPY_FILE ${OTHER_EXE} ${WORK}/other/GAME.EXE)
file(WRITE ${WORK}/other/SYSTEM.CNF "BOOT = cdrom:\\GAME.EXE;1\r\nTCB = 4\r\nEVENT = 10\r\nSTACK = 801FFF00\r\n")
execute_process(COMMAND ${MKDISC} ${WORK}/other ${WORK}/other.cue RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "halcyne-mkdisc failed: ${rc}")
endif()

include(${CMAKE_CURRENT_LIST_DIR}/run_headless.cmake)

# run_until_seen(OUT_VAR ERR_VAR RC_VAR [REGEX COUNT]... -- ARGS...): the program headless with
# ARGS until its output shows every REGEX COUNT times, then cut off (RC_VAR 124); the run has 100
# seconds to get there.
function(run_until_seen out_var err_var rc_var)
  list(FIND ARGN "--" dashes)
  list(SUBLIST ARGN 0 ${dashes} wanted)
  math(EXPR first "${dashes} + 1")
  list(SUBLIST ARGN ${first} -1 args)
  # env, not cmake -E env: it becomes the program, so the cut-off reaches the program itself. Its
  # options come before the first assignment: after one they would be taken as assignments.
  execute_process(
    COMMAND bash ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../../../cmake/run_until_seen.sh ${WORK}/run.out ${WORK}/run.err
            100 ${wanted} -- env --unset=PSX_HEADLESS --unset=PSX_LOAD_SLOT PSX_FAIL_FAST_UNKNOWN_DISPATCH=0
            ${HALCYNE} --headless ${args}
    WORKING_DIRECTORY ${WORK}
    RESULT_VARIABLE rc)
  file(READ ${WORK}/run.out out)
  file(READ ${WORK}/run.err err)
  set(${out_var} "${out}" PARENT_SCOPE)
  set(${err_var} "${err}" PARENT_SCOPE)
  set(${rc_var} "${rc}" PARENT_SCOPE)
endfunction()

# The game disc: the guard takes the disc's SLUS_900.00, every code range is the one the code was
# made from, and the start-up enters the program loop, which loads and enters its modes without
# end: the run goes on, the loop coming round to its disc start again and again, until it is cut
# off.
run_until_seen(out err rc "^halcyne: text image guard armed" 1 "^halcyne runtime: executing from" 1
               "^tty: start " 1 "^tty: CD start" 4 -- --disc ${CUE} --game ${GAME_TOML})
foreach(line
    "halcyne: text image guard armed \\(0x80010000\\.\\.0x8003B800, disc SLUS_900\\.00\\)\n"
    "halcyne runtime: executing from PC=0xBFC00000\n")
  if(NOT out MATCHES "${line}")
    message(FATAL_ERROR "missing: ${line}\n--- stdout\n${out}")
  endif()
endforeach()
if(out MATCHES "differs from the executable it was generated from")
  message(FATAL_ERROR "the game's own executable was refused\n--- stdout\n${out}")
endif()
if(out MATCHES "execution completed" OR rc EQUAL 0)
  message(FATAL_ERROR "the program loop ended (${rc})\n--- stdout\n${out}\n--- stderr\n${err}")
endif()
# The BIOS's launch names the entry it starts.
if(NOT err MATCHES "tty: start 8001f844, stack 801fff00\n")
  message(FATAL_ERROR "the boot did not start the program at 0x8001F844\n--- stderr\n${err}")
endif()

# Another boot executable: the trust check refuses the game's code ranges and says so.
run_headless(${WORK}/other.cue demo demo_err)
if(NOT demo MATCHES "halcyne: text image guard armed \\(0x80010000\\.\\.0x[0-9A-F]+, disc GAME\\.EXE\\)\n")
  message(FATAL_ERROR "the guard did not take the other disc's executable\n--- stdout\n${demo}")
endif()
if(NOT demo MATCHES "game code 0x8001F844\\+0xA8 differs from the executable it was generated from: its 5 rows run interpreted")
  message(FATAL_ERROR "no line saying why the game code does not run\n--- stdout\n${demo}")
endif()

# The demo disc, the program taking the game.toml beside it: the boot reaches the demo's program,
# which draws until the run is cut off.
get_filename_component(program_dir ${HALCYNE} DIRECTORY)
if(NOT EXISTS ${program_dir}/game.toml)
  message(FATAL_ERROR "no game.toml beside ${HALCYNE}")
endif()
run_until_seen(demo demo_err rc "^halcyne: loaded game config" 1 "^tty: start " 1 -- --disc ${DEMO_CUE})
if(NOT demo MATCHES "halcyne: loaded game config [^\n]*game\\.toml" OR NOT demo_err MATCHES "tty: start 80010000, stack 801fff00\n")
  message(FATAL_ERROR "the demo disc did not boot with the game.toml beside the program (${rc})\n--- stdout\n${demo}\n--- stderr\n${demo_err}")
endif()
