# Writes the cross objdump's disassembly of a raw little-endian R3000 binary IN to OUT (OPTIONS:
# further objdump options, such as -Mno-aliases).
execute_process(COMMAND ${OBJDUMP} -D -z -b binary -m mips:3000 -EL ${OPTIONS} ${IN} OUTPUT_FILE ${OUT} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "objdump failed on ${IN}: ${rc}")
endif()
