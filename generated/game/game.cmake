# The game's boot executable, built from generated/game/src and included by generated/CMakeLists.txt:
# the text image, the PS-X EXE "SLUS_900.00" and a disc with its SYSTEM.CNF; the committed game
# sources with their regeneration and check; the fixture kit's build products for the tests.

set(game_dir ${CMAKE_CURRENT_SOURCE_DIR}/game)
set(game_out ${CMAKE_CURRENT_BINARY_DIR}/game)
set(HALCYNE_GAME_MANIFEST ${game_dir}/slus_900_00.toml CACHE INTERNAL "the game manifest")
set(HALCYNE_GAME_IMAGE ${game_out}/slus_900_00.bin CACHE INTERNAL "the built game text image")
set(HALCYNE_GAME_ELF ${game_out}/slus_900_00.elf CACHE INTERNAL "the linked game executable")
set(HALCYNE_GAME_EXE ${game_out}/SLUS_900.00 CACHE INTERNAL "the game's PS-X EXE")
set(HALCYNE_GAME_CUE ${PROJECT_BINARY_DIR}/game_disc/slus_900_00.cue CACHE INTERNAL "the game disc")
set(HALCYNE_GAME_TOML ${game_dir}/game.toml CACHE INTERNAL "the game configuration installed beside the executable")

# ---- The game's lookup tables, computed by halcyne-gametables and included by the text ----
set(game_tables_dir ${game_out}/tables)
set(game_tables)
foreach(t sin_cos_table atan_table rsqrt_table root_table quarter_sine_table)
  list(APPEND game_tables ${game_tables_dir}/${t}.bin)
endforeach()
add_custom_command(
  OUTPUT ${game_tables}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${game_tables_dir}
  COMMAND $<TARGET_FILE:halcyne-gametables> ${game_tables_dir}
  DEPENDS halcyne-gametables
  COMMENT "Computing the game's lookup tables"
  VERBATIM)

# ---- The text image: one assembly unit, linked at 0x80010000 and cut to 0x2B800 bytes ----
file(GLOB game_sources CONFIGURE_DEPENDS ${game_dir}/src/*.s ${game_dir}/src/*.ld)
# The render core's second copy: the first copy's files assembled again as a unit of their own,
# linked at 0x80011DA0 and cut to its 0x1DA0 bytes, which the image takes in at that address.
set(game_twin_dir ${game_out}/twin)
set(game_twin ${game_twin_dir}/render_core_twin.bin)
add_custom_command(
  OUTPUT ${game_twin}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${game_twin_dir}
  COMMAND ${HALCYNE_MIPS_AS} -march=r3000 -mabi=32 -EL -I ${game_dir}/src
          -o ${game_twin_dir}/render_core_twin.o ${game_dir}/src/render_core_twin_unit.s
  COMMAND ${HALCYNE_MIPS_LD} -T ${game_dir}/src/render_core_twin.ld --build-id=none
          -o ${game_twin_dir}/render_core_twin.elf ${game_twin_dir}/render_core_twin.o
  COMMAND ${HALCYNE_MIPS_OBJCOPY} -O binary -j .game --pad-to 0xFFFFFFFF80013B40 ${game_twin_dir}/render_core_twin.elf
          ${game_twin}
  COMMAND ${CMAKE_COMMAND} -DIMAGE=${game_twin} -DSIZE=7584 -P ${CMAKE_CURRENT_SOURCE_DIR}/bios/check_size.cmake
  DEPENDS ${game_sources} ${CMAKE_CURRENT_SOURCE_DIR}/bios/check_size.cmake
  COMMENT "Assembling the render core's second copy"
  VERBATIM)
add_custom_command(
  OUTPUT ${HALCYNE_GAME_IMAGE} ${HALCYNE_GAME_ELF}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${game_out}
  COMMAND ${HALCYNE_MIPS_AS} -march=r3000 -mabi=32 -EL -I ${game_dir}/src -I ${game_tables_dir} -I ${game_twin_dir}
          -o ${game_out}/slus_900_00.o ${game_dir}/src/slus_900_00.s
  COMMAND ${HALCYNE_MIPS_LD} -T ${game_dir}/src/slus_900_00.ld --build-id=none
          -Map=${game_out}/slus_900_00.map -o ${HALCYNE_GAME_ELF} ${game_out}/slus_900_00.o
  COMMAND ${HALCYNE_MIPS_OBJCOPY} -O binary -j .game --pad-to 0xFFFFFFFF8003B800 ${HALCYNE_GAME_ELF}
          ${HALCYNE_GAME_IMAGE}
  COMMAND ${CMAKE_COMMAND} -DIMAGE=${HALCYNE_GAME_IMAGE} -DSIZE=178176
          -P ${CMAKE_CURRENT_SOURCE_DIR}/bios/check_size.cmake
  DEPENDS ${game_sources} ${game_tables} ${game_twin} ${CMAKE_CURRENT_SOURCE_DIR}/bios/check_size.cmake
  COMMENT "Assembling the game image slus_900_00.bin"
  VERBATIM)

# ---- The executable and its disc ----
# The program loop's mode files (modes/mode.s, once a mode), loaded at 0x8003B600.
set(game_modes_dir ${game_out}/modes)
set(game_mode_files)
foreach(m 0 1 2)
  set(mode_name MODE${m})
  if(m EQUAL 2)
    set(mode_name MODE2UP)  # the name the executable's text gives mode 2
  endif()
  set(mode_file ${game_modes_dir}/${mode_name}.BIN)
  add_custom_command(
    OUTPUT ${mode_file}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${game_modes_dir}
    COMMAND ${HALCYNE_MIPS_AS} -march=r3000 -mabi=32 -EL --defsym MODE=${m} -o ${game_modes_dir}/mode${m}.o
            ${game_dir}/modes/mode.s
    COMMAND ${HALCYNE_MIPS_LD} -T ${game_dir}/modes/mode.ld --build-id=none -o ${game_modes_dir}/mode${m}.elf
            ${game_modes_dir}/mode${m}.o
    COMMAND ${HALCYNE_MIPS_OBJCOPY} -O binary -j .mode ${game_modes_dir}/mode${m}.elf ${mode_file}
    DEPENDS ${game_dir}/modes/mode.s ${game_dir}/modes/mode.ld
    COMMENT "Assembling the mode file ${mode_name}.BIN"
    VERBATIM)
  list(APPEND game_mode_files ${mode_file})
endforeach()
add_custom_command(
  OUTPUT ${HALCYNE_GAME_EXE}
  COMMAND $<TARGET_FILE:halcyne-psxexe> ${HALCYNE_GAME_ELF} ${HALCYNE_GAME_EXE}
  DEPENDS ${HALCYNE_GAME_ELF} halcyne-psxexe
  COMMENT "Wrapping the game executable SLUS_900.00"
  VERBATIM)
set(game_disc_folder ${game_out}/disc)
add_custom_command(
  OUTPUT ${HALCYNE_GAME_CUE}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${game_disc_folder}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${game_disc_folder} ${PROJECT_BINARY_DIR}/game_disc
  COMMAND ${CMAKE_COMMAND} -E copy ${game_dir}/SYSTEM.CNF ${game_disc_folder}/SYSTEM.CNF
  COMMAND ${CMAKE_COMMAND} -E copy ${HALCYNE_GAME_EXE} ${game_disc_folder}/SLUS_900.00
  COMMAND ${CMAKE_COMMAND} -E copy ${game_mode_files} ${game_disc_folder}
  COMMAND $<TARGET_FILE:halcyne-mkdisc> ${game_disc_folder} ${HALCYNE_GAME_CUE}
  COMMAND ${CMAKE_COMMAND} -E copy ${HALCYNE_GAME_TOML} ${PROJECT_BINARY_DIR}/game_disc/game.toml
  DEPENDS ${HALCYNE_GAME_EXE} ${game_mode_files} ${game_dir}/SYSTEM.CNF ${HALCYNE_GAME_TOML} halcyne-mkdisc
  COMMENT "Making the game disc game_disc/slus_900_00.cue"
  VERBATIM)
add_custom_target(halcyne_game_disc ALL DEPENDS ${HALCYNE_GAME_IMAGE} ${HALCYNE_GAME_CUE})

# ---- The generated game sources: committed, regenerated on request, checked by a test ----
set(game_generate_args --image ${HALCYNE_GAME_IMAGE} --base 0x10000 --manifest ${HALCYNE_GAME_MANIFEST}
    --functions ${CMAKE_CURRENT_SOURCE_DIR} --dispatch ${CMAKE_CURRENT_SOURCE_DIR}/SLUS_900.00_dispatch.cpp)
add_custom_target(regenerate_game
  COMMAND $<TARGET_FILE:halcyne-recompiler> ${game_generate_args}
  DEPENDS halcyne_game_disc halcyne-recompiler
  COMMENT "Regenerating generated/SLUS_900.00_full_NN.cpp and SLUS_900.00_dispatch.cpp"
  VERBATIM)
if(NOT HALCYNE_TESTS)
  return()
endif()
add_test(NAME game_generated_sources_up_to_date
         COMMAND $<TARGET_FILE:halcyne-recompiler> ${game_generate_args} --check)
add_test(NAME game_generated_check_detects_a_changed_byte
         COMMAND ${CMAKE_COMMAND} -DTOOL=$<TARGET_FILE:halcyne-recompiler> -DIMAGE=${HALCYNE_GAME_IMAGE}
                 -DMANIFEST=${HALCYNE_GAME_MANIFEST} -DSOURCES=${CMAKE_CURRENT_SOURCE_DIR}
                 -DWORK=${game_out}/check_detects_change -P ${game_dir}/test/check_detects_change.cmake)

# ---- The fixture kit ----
# The recording build: the committed functions translated again with every runtime service
# redirected to the recorder (tools/recompiler/form_recorder.h) and the prefix R_.
file(GLOB game_committed CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/SLUS_900.00_full_*.cpp)
set(game_rec_dir ${game_out}/recording)
set(game_rec_sources)
foreach(f ${game_committed})
  cmake_path(GET f FILENAME name)
  list(APPEND game_rec_sources ${game_rec_dir}/${name})
endforeach()
# The kit's own snippets (test/kit.s): a small game text with its functions under the prefix K_
# and its game tables renamed, so the tests install them in place of the game's.
set(kit_out ${game_out}/kit)
add_custom_command(
  OUTPUT ${game_rec_sources} ${kit_out}/kit.bin ${kit_out}/kit.cpp ${kit_out}/kit_dispatch.cpp
  COMMAND ${CMAKE_COMMAND} -E make_directory ${game_rec_dir} ${kit_out}
  COMMAND $<TARGET_FILE:halcyne-recompiler> --image ${HALCYNE_GAME_IMAGE} --base 0x10000
          --manifest ${HALCYNE_GAME_MANIFEST} --include tools/recompiler/form_recorder.h --prefix R_
          --functions ${game_rec_dir}
  COMMAND ${HALCYNE_MIPS_AS} -march=r3000 -mabi=32 -EL -o ${kit_out}/kit.o ${game_dir}/testdata/kit.s
  COMMAND ${HALCYNE_MIPS_LD} -T ${game_dir}/testdata/kit.ld --build-id=none -e 0 -o ${kit_out}/kit.elf ${kit_out}/kit.o
  COMMAND ${HALCYNE_MIPS_OBJCOPY} -O binary -j .game --pad-to 0xFFFFFFFF80010200 ${kit_out}/kit.elf ${kit_out}/kit.bin
  COMMAND $<TARGET_FILE:halcyne-recompiler> --image ${kit_out}/kit.bin --base 0x10000 --manifest ${game_dir}/testdata/kit.toml
          --functions ${kit_out} --dispatch ${kit_out}/kit_dispatch.cpp
  DEPENDS ${HALCYNE_GAME_IMAGE} ${HALCYNE_GAME_MANIFEST} ${game_dir}/testdata/kit.s ${game_dir}/testdata/kit.ld
          ${game_dir}/testdata/kit.toml halcyne-recompiler
  COMMENT "Translating the game image for the recording build and the kit's snippets"
  VERBATIM)
set(kit_renames)
foreach(t k_psx_game_dispatch k_psx_game_dispatch_count k_psx_game_code_ranges k_psx_game_code_range_count
          k_psx_game_code_range_crcs k_psx_game_code_range_crc_count k_psx_game_dispatch_index
          k_psx_game_dispatch_index_count)
  string(REPLACE "k_psx_game_" "k_kit_game_" renamed ${t})
  list(APPEND kit_renames "${t}=${renamed}")
endforeach()
set_source_files_properties(${kit_out}/kit_dispatch.cpp PROPERTIES COMPILE_DEFINITIONS "${kit_renames}")
# The text tail's translation cases (testdata/tail_cases.s): another small game text, prefix T_,
# its tables renamed k_tail_cases_game_*.
set(tail_cases_out ${game_out}/tail_cases)
add_custom_command(
  OUTPUT ${tail_cases_out}/tail_cases.bin ${tail_cases_out}/tail_cases.cpp ${tail_cases_out}/tail_cases_dispatch.cpp
  COMMAND ${CMAKE_COMMAND} -E make_directory ${tail_cases_out}
  COMMAND ${HALCYNE_MIPS_AS} -march=r3000 -mabi=32 -EL -o ${tail_cases_out}/tail_cases.o ${game_dir}/testdata/tail_cases.s
  COMMAND ${HALCYNE_MIPS_LD} -T ${game_dir}/testdata/kit.ld --build-id=none -e 0 -o ${tail_cases_out}/tail_cases.elf
          ${tail_cases_out}/tail_cases.o
  COMMAND ${HALCYNE_MIPS_OBJCOPY} -O binary -j .game --pad-to 0xFFFFFFFF80010400 ${tail_cases_out}/tail_cases.elf
          ${tail_cases_out}/tail_cases.bin
  COMMAND $<TARGET_FILE:halcyne-recompiler> --image ${tail_cases_out}/tail_cases.bin --base 0x10000
          --manifest ${game_dir}/testdata/tail_cases.toml --functions ${tail_cases_out}
          --dispatch ${tail_cases_out}/tail_cases_dispatch.cpp
  DEPENDS ${game_dir}/testdata/tail_cases.s ${game_dir}/testdata/kit.ld ${game_dir}/testdata/tail_cases.toml
          halcyne-recompiler
  COMMENT "Translating the text tail's translation cases"
  VERBATIM)
string(REPLACE "k_kit_game_" "k_tail_cases_game_" tail_cases_renames "${kit_renames}")
set_source_files_properties(${tail_cases_out}/tail_cases_dispatch.cpp PROPERTIES COMPILE_DEFINITIONS "${tail_cases_renames}")
if(TARGET generated_tests)
  halcyne_test_sources(generated_tests ${PROJECT_SOURCE_DIR}/tools/recompiler/form_recorder.cpp ${game_rec_sources}
                       ${kit_out}/kit.cpp ${kit_out}/kit_dispatch.cpp
                       ${tail_cases_out}/tail_cases.cpp ${tail_cases_out}/tail_cases_dispatch.cpp)
  target_compile_definitions(generated_tests PRIVATE "HALCYNE_GAME_IMAGE_FILE=\"${HALCYNE_GAME_IMAGE}\""
                             "HALCYNE_GAME_EXE_FILE=\"${HALCYNE_GAME_EXE}\"" "HALCYNE_GAME_CUE_FILE=\"${HALCYNE_GAME_CUE}\""
                             "HALCYNE_GAME_KIT_IMAGE=\"${kit_out}/kit.bin\"" "HALCYNE_TAIL_CASES_IMAGE=\"${tail_cases_out}/tail_cases.bin\"" "HALCYNE_GAME_TOML_FILE=\"${HALCYNE_GAME_TOML}\"")
  add_dependencies(generated_tests halcyne_game_disc)
  # A guest driver linked above the game text that calls into it.
  halcyne_guest_program(game_kit_driver SOURCES ${game_dir}/guest/kit_driver.c LINK_ADDRESS 0x80100000)
  halcyne_guest_use(generated_tests game_kit_driver)
  # A frame of the GPU library's calls, drawn on the machine.
  halcyne_guest_program(gpu_frame_driver SOURCES ${game_dir}/guest/gpu_frame_driver.c LINK_ADDRESS 0x80100000)
  halcyne_guest_use(generated_tests gpu_frame_driver)
  # The print entry's road to the console: booted with the game text from one executable.
  halcyne_guest_program(game_print_driver SOURCES ${game_dir}/guest/print_driver.c LINK_ADDRESS 0x80100000)
  halcyne_guest_use(generated_tests game_print_driver)
  # The CD-ROM driver on the drive, served by the game's interrupt manager.
  halcyne_guest_program(game_cd_irq_driver SOURCES ${game_dir}/guest/cd_irq_driver.c LINK_ADDRESS 0x80100000)
  halcyne_guest_use(generated_tests game_cd_irq_driver)
  # The sound library's transfers with DMA 4 and the BIOS's events.
  halcyne_guest_program(game_sound_dma_driver SOURCES ${game_dir}/guest/sound_dma_driver.c LINK_ADDRESS 0x80100000)
  halcyne_guest_use(generated_tests game_sound_dma_driver)
  # The drive layer's road: the command layer, the read monitor and the drive on the booted machine.
  halcyne_guest_program(game_drive_road_driver SOURCES ${game_dir}/guest/drive_road_driver.c LINK_ADDRESS 0x80100000)
  halcyne_guest_use(generated_tests game_drive_road_driver)
  halcyne_guest_program(game_stream_road_driver SOURCES ${game_dir}/guest/stream_road_driver.c LINK_ADDRESS 0x80100000)
  halcyne_guest_use(generated_tests game_stream_road_driver)
  # The pad library run by the kernel's interrupt dispatch from its priority-2 chain.
  halcyne_guest_program(game_pad_road_driver SOURCES ${game_dir}/guest/pad_road_driver.c LINK_ADDRESS 0x80100000)
  halcyne_guest_use(generated_tests game_pad_road_driver)
  # A sequence played by the sequencer into the SPU, the driver standing in for the flag service.
  halcyne_guest_program(game_sequencer_driver SOURCES ${game_dir}/guest/sequencer_driver.c LINK_ADDRESS 0x80100000)
  halcyne_guest_use(generated_tests game_sequencer_driver)
  # A two-channel sequence played through the sequence flag service into the SPU.
  halcyne_guest_program(game_sequence_service_driver SOURCES ${game_dir}/guest/sequence_service_driver.c LINK_ADDRESS 0x80100000)
  halcyne_guest_use(generated_tests game_sequence_service_driver)
  # The sound RAM fill with DMA 4 and the BIOS's events.
  halcyne_guest_program(game_sound_fill_driver SOURCES ${game_dir}/guest/sound_fill_driver.c LINK_ADDRESS 0x80100000)
  halcyne_guest_use(generated_tests game_sound_fill_driver)
endif()

# The program on the built game disc, and the same configuration with another boot executable.
add_test(NAME halcyne_game_disc_boot
         COMMAND ${CMAKE_COMMAND} -DHALCYNE=$<TARGET_FILE:halcyne> -DCUE=${HALCYNE_GAME_CUE}
                 -DGAME_TOML=${PROJECT_BINARY_DIR}/game_disc/game.toml -DMKDISC=$<TARGET_FILE:halcyne-mkdisc>
                 -DINSTALLED_GAME_TOML=${HALCYNE_GAME_TOML}
                 -DOTHER_EXE=$<TARGET_PROPERTY:halcyne_guest_session_jump_zero,HALCYNE_GUEST_EXE>
                 -DDEMO_CUE=${PROJECT_BINARY_DIR}/demo/demo.cue  # HALCYNE_DEMO_CUE, set after this file
                 -DWORK=${game_out}/disc_boot -P ${game_dir}/test/game_disc_boot.cmake)

# The interrupt service's road on a disc: the game's text with main standing in for a driver
# (test/service_disc.s) that starts the service and counts vertical-blank callbacks.
set(service_disc_dir ${game_out}/service_disc)
set(service_disc_cue ${service_disc_dir}/service_disc.cue)
add_custom_command(
  OUTPUT ${service_disc_cue}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${service_disc_dir}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${service_disc_dir}/disc
  COMMAND ${HALCYNE_MIPS_AS} -march=r3000 -mabi=32 -EL -I ${game_out} -o ${service_disc_dir}/service_disc.o
          ${game_dir}/test/service_disc.s
  COMMAND ${HALCYNE_MIPS_LD} -T ${game_dir}/test/service_disc.ld --build-id=none -o ${service_disc_dir}/service_disc.elf
          ${service_disc_dir}/service_disc.o
  COMMAND $<TARGET_FILE:halcyne-psxexe> ${service_disc_dir}/service_disc.elf ${service_disc_dir}/disc/SLUS_900.00
  COMMAND ${CMAKE_COMMAND} -E copy ${game_dir}/SYSTEM.CNF ${service_disc_dir}/disc/SYSTEM.CNF
  COMMAND $<TARGET_FILE:halcyne-mkdisc> ${service_disc_dir}/disc ${service_disc_cue}
  DEPENDS ${HALCYNE_GAME_IMAGE} ${game_dir}/test/service_disc.s ${game_dir}/test/service_disc.ld ${game_dir}/SYSTEM.CNF
          halcyne-psxexe halcyne-mkdisc
  COMMENT "Making the interrupt service road's disc"
  VERBATIM)
add_custom_target(halcyne_game_service_disc ALL DEPENDS ${service_disc_cue})
add_test(NAME halcyne_game_interrupt_service_road
         COMMAND ${CMAKE_COMMAND} -DHALCYNE=$<TARGET_FILE:halcyne> -DCUE=${service_disc_cue}
                 -DGAME_TOML=${PROJECT_BINARY_DIR}/game_disc/game.toml -DWORK=${service_disc_dir}/run
                 -P ${game_dir}/test/service_road.cmake)

# The data-word entries' known answers (testdata/data_word_answers.s), disassembled at build time
# by the cross objdump; data_words_test.cpp holds its names to the shared decoder.
find_program(HALCYNE_MIPS_OBJDUMP mipsel-linux-gnu-objdump REQUIRED)
set(answers_out ${game_out}/data_word_answers)
add_custom_command(
  OUTPUT ${answers_out}/answers.txt
  COMMAND ${CMAKE_COMMAND} -E make_directory ${answers_out}
  COMMAND ${HALCYNE_MIPS_AS} -march=r3000 -mabi=32 -EL -o ${answers_out}/answers.o ${game_dir}/testdata/data_word_answers.s
  COMMAND ${HALCYNE_MIPS_OBJCOPY} -O binary -j .text ${answers_out}/answers.o ${answers_out}/answers.bin
  COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${HALCYNE_MIPS_OBJDUMP} -DIN=${answers_out}/answers.bin -DOUT=${answers_out}/answers.txt
          -P ${game_dir}/test/disassemble.cmake
  DEPENDS ${game_dir}/testdata/data_word_answers.s ${game_dir}/test/disassemble.cmake
  COMMENT "Disassembling the data-word entries' known answers"
  VERBATIM)
add_custom_target(game_data_word_answers DEPENDS ${answers_out}/answers.txt)
if(TARGET generated_tests)
  add_dependencies(generated_tests game_data_word_answers)
  target_compile_definitions(generated_tests PRIVATE "HALCYNE_DATA_WORD_ANSWERS=\"${answers_out}/answers.txt\"")
endif()

# Every word of the text tail's data and text beside its form with the unused fields cleared
# (testdata/tail_data_words.s), disassembled at build time without aliases; tail_data_test.cpp
# holds the names to the shared decoder.
set(tail_words_out ${game_out}/tail_data_words)
add_custom_command(
  OUTPUT ${tail_words_out}/words.txt
  COMMAND ${CMAKE_COMMAND} -E make_directory ${tail_words_out}
  COMMAND ${HALCYNE_MIPS_AS} -march=r3000 -mabi=32 -EL -o ${tail_words_out}/words.o ${game_dir}/testdata/tail_data_words.s
  COMMAND ${HALCYNE_MIPS_OBJCOPY} -O binary -j .text ${tail_words_out}/words.o ${tail_words_out}/words.bin
  COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${HALCYNE_MIPS_OBJDUMP} -DIN=${tail_words_out}/words.bin -DOUT=${tail_words_out}/words.txt
          -DOPTIONS=-Mno-aliases -P ${game_dir}/test/disassemble.cmake
  DEPENDS ${game_dir}/testdata/tail_data_words.s ${game_dir}/test/disassemble.cmake
  COMMENT "Disassembling the text tail's data and text words"
  VERBATIM)
add_custom_target(game_tail_data_words DEPENDS ${tail_words_out}/words.txt)
if(TARGET generated_tests)
  add_dependencies(generated_tests game_tail_data_words)
  target_compile_definitions(generated_tests PRIVATE "HALCYNE_TAIL_DATA_WORDS=\"${tail_words_out}/words.txt\"")
endif()
