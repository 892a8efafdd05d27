# run_headless(CUE OUT_VAR ERR_VAR): the program headless on a disc with the game's configuration,
# in the folder WORK; a run that does not exit with 0 fails the test. Needs HALCYNE, GAME_TOML, WORK.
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
