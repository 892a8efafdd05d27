# The program on the interrupt service road's disc (test/service_disc.s), headless with the
# game's configuration: the game's start-up reaches the driver in main's place, the service runs
# its callback on five vertical blanks, and the run ends at address 0.
# Arguments: HALCYNE, CUE, GAME_TOML, WORK.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
include(${CMAKE_CURRENT_LIST_DIR}/run_headless.cmake)
run_headless(${CUE} out err)
if(NOT err MATCHES "tty: start 8001f844, stack 801fff00\n")
  message(FATAL_ERROR "the boot did not start the program at 0x8001F844\n--- stderr\n${err}")
endif()
if(NOT err MATCHES "tty: vblank callbacks: 5\n")
  message(FATAL_ERROR "the vertical-blank callback did not run five times\n--- stdout\n${out}\n--- stderr\n${err}")
endif()
if(NOT out MATCHES "halcyne runtime: execution completed, PC=0x00000000\n")
  message(FATAL_ERROR "the run did not end at address 0\n--- stdout\n${out}")
endif()
