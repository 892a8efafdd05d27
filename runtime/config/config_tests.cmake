# The configuration tests check their instruction encoder against the cross assembler.
if(TARGET runtime_config_tests)
  find_program(HALCYNE_MIPS_AS mipsel-linux-gnu-as REQUIRED)
  find_program(HALCYNE_MIPS_OBJCOPY mipsel-linux-gnu-objcopy REQUIRED)
  set(cfg_src ${CMAKE_CURRENT_LIST_DIR}/testdata)
  set(cfg_out ${CMAKE_CURRENT_BINARY_DIR}/config_testdata)
  add_custom_command(
    OUTPUT ${cfg_out}/mips_forms.bin
    COMMAND ${CMAKE_COMMAND} -E make_directory ${cfg_out}
    COMMAND ${HALCYNE_MIPS_AS} -march=r3000 -mabi=32 -EL -o ${cfg_out}/mips_forms.o ${cfg_src}/mips_forms.s
    COMMAND ${HALCYNE_MIPS_OBJCOPY} -O binary -j .text ${cfg_out}/mips_forms.o ${cfg_out}/mips_forms.bin
    DEPENDS ${cfg_src}/mips_forms.s
    COMMENT "Assembling the configuration tests' instruction forms"
    VERBATIM)
  add_custom_target(runtime_config_testdata DEPENDS ${cfg_out}/mips_forms.bin)
  add_dependencies(runtime_config_tests runtime_config_testdata)
  target_compile_definitions(runtime_config_tests PRIVATE
    "HALCYNE_CONFIG_MIPS_FORMS_BIN=\"${cfg_out}/mips_forms.bin\"")
endif()
