# Copies the generated snippet functions, changes one byte, and expects --check to refuse the copy
# while it accepts the unchanged file.
set(copy "${WORK}/forms_gen_changed.cpp")
file(READ "${GENERATED}" text)
file(WRITE "${copy}" "${text}")
execute_process(COMMAND "${TOOL}" --image "${IMAGE}" --base 0x1FC00000 --manifest "${MANIFEST}"
                --include tools/recompiler/form_recorder.h --functions "${copy}" --check
                RESULT_VARIABLE same ERROR_VARIABLE same_err)
if(NOT same EQUAL 0)
  message(FATAL_ERROR "--check refused an unchanged file: ${same_err}")
endif()
string(REPLACE "psx_cpu_charge(57u)" "psx_cpu_charge(58u)" changed "${text}")
file(WRITE "${copy}" "${changed}")
execute_process(COMMAND "${TOOL}" --image "${IMAGE}" --base 0x1FC00000 --manifest "${MANIFEST}"
                --include tools/recompiler/form_recorder.h --functions "${copy}" --check
                RESULT_VARIABLE diff ERROR_VARIABLE diff_err)
if(diff EQUAL 0 OR NOT diff_err MATCHES "differs from the generated text at line")
  message(FATAL_ERROR "--check accepted a changed file (${diff}): ${diff_err}")
endif()
file(REMOVE "${copy}")
