# The program run as a new user runs it: a package in mods/installed with a [[patch]] on the boot
# executable (a guest program that prints two of its words) and an [[overlay]] on that file on
# the disc, enabled in mods/state.toml. "--disc" applies both; "--mod-feature pkg/f=off" runs the
# program unchanged. Arguments: HALCYNE, BIOS, MKDISC, GUEST_EXE, GAME_TOML, WORK.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/disc_root ${WORK}/app/bios ${WORK}/app/mods/installed/pkg/1.0.0)
file(COPY ${HALCYNE} DESTINATION ${WORK}/app)
file(COPY_FILE ${BIOS} ${WORK}/app/bios/dazedude.bin)
file(COPY_FILE ${GUEST_EXE} ${WORK}/disc_root/GAME.EXE)
file(WRITE ${WORK}/disc_root/SYSTEM.CNF "BOOT = cdrom:\\GAME.EXE;1\r\nTCB = 4\r\nEVENT = 10\r\nSTACK = 801FFF00\r\n")
execute_process(COMMAND ${MKDISC} ${WORK}/disc_root ${WORK}/game.cue RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "halcyne-mkdisc failed: ${rc}")
endif()

# Where the two words are: in RAM (header's load address + file offset - 2048) and on the disc
# (the user-data stream: sector * 2048 + the byte within the sector's user data).
file(READ ${GUEST_EXE} exe HEX)
string(SUBSTRING "${exe}" 32 8 pc_le)
string(SUBSTRING "${exe}" 48 8 load_le)
foreach(v pc load)
  string(REGEX REPLACE "(..)(..)(..)(..)" "\\4\\3\\2\\1" ${v} "${${v}_le}")
endforeach()
string(FIND "${exe}" "11111111" patched_hex)
math(EXPR patched "0x${load} + ${patched_hex} / 2 - 2048" OUTPUT_FORMAT DECIMAL)
file(GLOB bin ${WORK}/*.bin)
file(READ ${bin} disc HEX)
string(FIND "${disc}" "22222222" overlaid_hex)
math(EXPR raw_at "${overlaid_hex} / 2")
math(EXPR user_at "(${raw_at} / 2352) * 2048 + ${raw_at} % 2352 - 24")
file(SHA256 ${bin} disc_sha)

# The game's configuration with the guest's entry point: game start is its first dispatch.
file(READ ${GAME_TOML} toml)
set(game_toml "${toml}")
string(REGEX REPLACE "entry_pc = \"0x[0-9A-Fa-f]+\"" "entry_pc = \"0x${pc}\"" toml "${toml}")
file(WRITE ${WORK}/app/game.toml "${toml}")

set(pkg ${WORK}/app/mods/installed/pkg/1.0.0)
file(WRITE ${pkg}/words.bin "DDDD")
file(SHA256 ${pkg}/words.bin words_sha)
file(WRITE ${pkg}/manifest.toml "format_version = 13\nid = \"pkg\"\nversion = \"1.0.0\"\nname = \"Pkg\"\n"
  "[[target]]\ngame_id = \"*\"\ndisc_sha256 = \"${disc_sha}\"\n"
  "[[feature]]\nid = \"f\"\nname = \"F\"\ndefault_enabled = false\n"
  "[[patch]]\nfeature = \"f\"\ntarget = \"main_exe\"\naddress = ${patched}\nexpected = \"11111111\"\nreplace = \"33333333\"\n"
  "[[overlay]]\nfeature = \"f\"\ntarget = \"disc_user\"\noffset = ${user_at}\nfile = \"words.bin\"\nsha256 = \"${words_sha}\"\n")
file(WRITE ${WORK}/app/mods/state.toml
  "format_version = 2\n\n[[package]]\nid = \"pkg\"\n\n[[feature]]\npackage_id = \"pkg\"\nid = \"f\"\nenabled = true\n")

function(run_halcyne out_var)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env PSX_FAIL_FAST_UNKNOWN_DISPATCH=0 --unset=PSX_HEADLESS --unset=PSX_LOAD_SLOT
            ${WORK}/app/halcyne --headless --disc ${WORK}/game.cue ${ARGN}
    WORKING_DIRECTORY ${WORK}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 100)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "exit ${rc} (${ARGN})\n--- stdout\n${out}\n--- stderr\n${err}")
  endif()
  # The guest's console lines ("tty: ...") go to standard error.
  set(${out_var} "${out}${err}" PARENT_SCOPE)
endfunction()

run_halcyne(out)
if(NOT out MATCHES "halcyne: applied mod plan [0-9a-f]+\n" OR NOT out MATCHES "mod words 33333333 44444444")
  message(FATAL_ERROR "the plan's changes are missing\n--- stdout\n${out}")
endif()
run_halcyne(out --mod-feature pkg/f=off)
if(out MATCHES "applied mod plan" OR NOT out MATCHES "mod words 11111111 22222222")
  message(FATAL_ERROR "the override did not turn the feature off\n--- stdout\n${out}")
endif()
file(READ ${WORK}/app/mods/state.toml state)
if(NOT state MATCHES "enabled = true")
  message(FATAL_ERROR "state.toml took the override\n${state}")
endif()

# The game's own configuration (another program's): the patch binds to the entry of the program
# the disc boots all the same. (Runs without any configuration are mod_entry_program's: a folder
# in the build tree would find the one beside the built program.)
file(WRITE ${WORK}/app/game.toml "${game_toml}")
run_halcyne(out)
if(NOT out MATCHES "halcyne: applied mod plan [0-9a-f]+\n" OR NOT out MATCHES "mod words 33333333 44444444")
  message(FATAL_ERROR "with the game's configuration the plan's changes are missing\n--- output\n${out}")
endif()

# A rip whose audio track is a file of its own: the cue sheet names the data file first and the
# audio file after it. The overlay now also names the stock bytes it replaces, which the commit
# checks on the data file.
string(REPEAT "0123456789abcdef" 294 audio)  # two sectors of 2,352 bytes
file(WRITE ${WORK}/audio.bin "${audio}")
get_filename_component(bin_name ${bin} NAME)
file(WRITE ${WORK}/tracks.cue "FILE \"${bin_name}\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n"
  "FILE \"audio.bin\" BINARY\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n")
file(WRITE ${WORK}/stock_words.bin "\"\"\"\"")
file(SHA256 ${WORK}/stock_words.bin stock_sha)
file(WRITE ${pkg}/manifest.toml "format_version = 13\nid = \"pkg\"\nversion = \"1.0.0\"\nname = \"Pkg\"\n"
  "[[target]]\ngame_id = \"*\"\ndisc_sha256 = \"${disc_sha}\"\n"
  "[[feature]]\nid = \"f\"\nname = \"F\"\ndefault_enabled = false\n"
  "[[patch]]\nfeature = \"f\"\ntarget = \"main_exe\"\naddress = ${patched}\nexpected = \"11111111\"\nreplace = \"33333333\"\n"
  "[[overlay]]\nfeature = \"f\"\ntarget = \"disc_user\"\noffset = ${user_at}\nfile = \"words.bin\"\nsha256 = \"${words_sha}\"\n"
  "expected_sha256 = \"${stock_sha}\"\n")
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env PSX_FAIL_FAST_UNKNOWN_DISPATCH=0 --unset=PSX_HEADLESS --unset=PSX_LOAD_SLOT
          ${WORK}/app/halcyne --headless --disc ${WORK}/tracks.cue
  WORKING_DIRECTORY ${WORK}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 100)
if(NOT rc EQUAL 0 OR NOT "${out}${err}" MATCHES "halcyne: applied mod plan [0-9a-f]+\n"
   OR NOT "${out}${err}" MATCHES "mod words 33333333 44444444")
  message(FATAL_ERROR "a multi-file cue sheet: exit ${rc}\n--- stdout\n${out}\n--- stderr\n${err}")
endif()
