# run_headless(CUE OUT_VAR ERR_VAR): the program headless on a disc with the game's configuration,
# in the folder WORK; a run that does not exit with 0 fails the test. Needs HALCYNE, GAME_TOML, WORK.
#
# Included, it puts the program in a folder of its own (WORK/app) with the built BIOS and, given
# INSTALLED_GAME_TOML, the game configuration the build installs beside it, and points HALCYNE
# there: what runs from the build folder left beside the built program (remembered choices,
# settings, cards) plays no part, and the runs here leave nothing there.
get_filename_component(built_program_dir ${HALCYNE} DIRECTORY)
file(REMOVE_RECURSE ${WORK}/app)
file(MAKE_DIRECTORY ${WORK}/app/bios)
file(CREATE_LINK ${HALCYNE} ${WORK}/app/halcyne COPY_ON_ERROR)
file(COPY_FILE ${built_program_dir}/bios/dazedude.bin ${WORK}/app/bios/dazedude.bin)
if(INSTALLED_GAME_TOML)
  file(COPY_FILE ${INSTALLED_GAME_TOML} ${WORK}/app/game.toml)
endif()
set(HALCYNE ${WORK}/app/halcyne)

function(run_headless cue out_var err_var)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env PSX_FAIL_FAST_UNKNOWN_DISPATCH=0 --unset=PSX_HEADLESS --unset=PSX_LOAD_SLOT
            ${HALCYNE} --headless --disc ${cue} --game ${GAME_TOML}
    WORKING_DIRECTORY ${WORK}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 100)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "exit ${rc} on ${cue}\n--- stdout\n${out}\n--- stderr\n${err}")
  endif()
  set(${out_var} "${out}" PARENT_SCOPE)
  set(${err_var} "${err}" PARENT_SCOPE)
endfunction()
