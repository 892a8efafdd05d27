# Build helpers shared by every folder.
#
# halcyne_folder_library(<target> <dir>...) makes a static library from every .cpp under the
# given folders except the tests (*_test.cpp), guest test programs (folders named "guest") and
# test helpers (folders named "test").
# halcyne_folder_tests(<name> <dir> LIBS <libs>...) makes one GoogleTest executable of every
# *_test.cpp under <dir> but those under the EXCLUDE folders, registered with CTest. The files are compiled eight to a unit; a file in
# HALCYNE_TESTS_ALONE is compiled on its own, as is a file that includes form_recorder.h, whose
# macros stand in for functions the other files declare.
# halcyne_test_sources(<target> <files>...) adds sources to a test executable outside its units.

set(HALCYNE_WARNINGS -Wall -Wextra)
# Test code is built for compile speed (-Og: half the time of -O2, still debuggable); the code it
# tests sits in the libraries, built with the build type's optimisation.
# A unit of eight test files includes them, so GCC takes each for a header and warns about every
# fixture of an unnamed namespace used as a base (-Wsubobject-linkage): in a test file that is how
# fixtures stay private, so the warning is off.
set(HALCYNE_TEST_OPTIONS ${HALCYNE_WARNINGS} -Wno-subobject-linkage $<$<CONFIG:RelWithDebInfo,Release>:-Og>)

# Test files whose file-local names clash with another file's of the same executable: each is
# compiled on its own rather than in a unit.
set(HALCYNE_TESTS_ALONE
  runtime/gte/pgxp_gte_test.cpp runtime/gte/pgxp_test.cpp
  runtime/gpu/gpu_ws_geometry_test.cpp
  runtime/bus/cycle_scale_test.cpp runtime/bus/cycles_test.cpp runtime/cpu/data_shards_test.cpp
  runtime/savestate/state_container_test.cpp runtime/savestate/rewind_test.cpp runtime/savestate/slots_test.cpp
  runtime/host/host_overlay_test.cpp runtime/session/netplay_glue_test.cpp runtime/session/pause_loops_test.cpp
  runtime/host/keybinds_test.cpp
  mod_system/plugin/plugin_activation_test.cpp mod_system/plugin/plugin_guest_test.cpp mod_system/plugin/plugin_registry_test.cpp
  runtime/render/gl_render_thread_test.cpp runtime/render/gl_rt_record_test.cpp runtime/render/gl_vram_test.cpp
  runtime/render/render_thread_test.cpp runtime/render/vk_renderer_test.cpp runtime/render/gl_scene_test.cpp
  runtime/config/game_config_widescreen_test.cpp runtime/config/game_toml_upsert_test.cpp
  runtime/config/overlay_config_hash_test.cpp
  runtime/render/gl_stereo_test.cpp
  mod_system/mod_state_test.cpp mod_system/mod_store_test.cpp)

# Test files spend most of their compile time reading GoogleTest and the standard library: they
# read them once, as one precompiled header that every test executable shares (they are all
# compiled with the same options).
function(halcyne_test_headers target)
  get_target_property(sources ${target} SOURCES)
  list(LENGTH sources count)
  if(count LESS 2)
    return()
  endif()
  if(NOT TARGET halcyne_test_pch)
    add_library(halcyne_test_pch OBJECT ${PROJECT_SOURCE_DIR}/cmake/test_pch.cpp)
    # SDL's flags define _REENTRANT for the executables that reach the host: the header is made
    # with it, and halcyne_folder_tests defines it for the others, so that one header serves all.
    target_compile_options(halcyne_test_pch PRIVATE ${HALCYNE_TEST_OPTIONS})
    target_compile_definitions(halcyne_test_pch PRIVATE _REENTRANT)
    target_link_libraries(halcyne_test_pch PRIVATE GTest::gtest Threads::Threads)
    target_precompile_headers(halcyne_test_pch PRIVATE <gtest/gtest.h> <algorithm> <cstdlib> <cstring>
                              <filesystem> <fstream> <functional> <map> <sstream> <string> <vector>)
  endif()
  target_precompile_headers(${target} REUSE_FROM halcyne_test_pch)
endfunction()

function(halcyne_test_sources target)
  target_sources(${target} PRIVATE ${ARGN})
  set_source_files_properties(${ARGN} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()

function(halcyne_sources out_var)
  set(all)
  foreach(dir IN LISTS ARGN)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS "${dir}/*.cpp" "${dir}/*.c")
    list(APPEND all ${found})
  endforeach()
  # Match on the path inside the project, so that a checkout under a folder named "guest" or
  # "testdata" still builds.
  set(kept)
  foreach(f IN LISTS all)
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${f})
    if(NOT rel MATCHES "_test\\.cpp$" AND NOT rel MATCHES "(^|/)(guest|testdata|test)/")
      list(APPEND kept ${f})
    endif()
  endforeach()
  set(${out_var} ${kept} PARENT_SCOPE)
endfunction()

function(halcyne_folder_library target)
  halcyne_sources(srcs ${ARGN})
  if(NOT srcs)
    message(FATAL_ERROR "library ${target} has no sources")
  endif()
  add_library(${target} STATIC ${srcs})
  target_compile_options(${target} PRIVATE ${HALCYNE_WARNINGS})
endfunction()

function(halcyne_folder_tests name dir)
  if(NOT HALCYNE_TESTS)
    return()
  endif()
  # OWN_DISPLAY: tests that drive their window with synthetic keys and so need the display's focus
  # to themselves: each runs on a virtual display of its own rather than the suite's shared one.
  cmake_parse_arguments(ARG "" "" "LIBS;OWN_DISPLAY;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE tests CONFIGURE_DEPENDS "${dir}/*_test.cpp")
  foreach(x IN LISTS ARG_EXCLUDE)
    list(FILTER tests EXCLUDE REGEX "^${x}/")
  endforeach()
  if(NOT tests)
    return()
  endif()
  add_executable(${name} ${tests})
  # Most of a test file's compile time is spent on the templates and inline code of GoogleTest and
  # the fixtures, which a unit of eight files compiles once.
  set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  foreach(f IN LISTS tests)
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${f})
    file(STRINGS ${f} recorder REGEX "#include .*form_recorder\\.h")
    if(rel IN_LIST HALCYNE_TESTS_ALONE OR recorder)
      set_source_files_properties(${f} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
  target_compile_options(${name} PRIVATE ${HALCYNE_TEST_OPTIONS})
  target_compile_definitions(${name} PRIVATE _REENTRANT)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  halcyne_test_headers(${name})
  # Fixture files are found by this absolute path: __FILE__ may be relative to the build.
  if(IS_DIRECTORY ${dir}/testdata)
    target_compile_definitions(${name} PRIVATE "HALCYNE_TESTDATA_DIR=\"${dir}/testdata\"")
  endif()
  set(filter "")
  if(ARG_OWN_DISPLAY)
    list(JOIN ARG_OWN_DISPLAY ":" own)
    set(filter TEST_FILTER "-${own}")
  endif()
  foreach(test IN LISTS ARG_OWN_DISPLAY)
    add_test(NAME ${test} COMMAND ${HALCYNE_DISPLAY_RUN} $<TARGET_FILE:${name}> --gtest_filter=${test}
             WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    set_tests_properties(${test} PROPERTIES ENVIRONMENT "HALCYNE_TEST_TMP=${CMAKE_CURRENT_BINARY_DIR}/test_tmp")
  endforeach()
  halcyne_discover_tests(${name} DISCOVERY_MODE PRE_TEST WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR} ${filter}
                         PROPERTIES ENVIRONMENT "HALCYNE_TEST_TMP=${CMAKE_CURRENT_BINARY_DIR}/test_tmp")
  halcyne_test_defaults()
endfunction()

# Every test of the suite runs under the same rules, set here once:
# - it is in the fixture whose first test lists the files beside the program in the build folder
#   and whose last one finds them as they were (the top-level CMakeLists adds the two);
# - it has a timeout, so a test that hangs fails and names itself: HALCYNE_TEST_TIMEOUT seconds
#   unless the test gives its own (a program test that runs the whole machine for long); the test
#   is told it in HALCYNE_TEST_TIMEOUT, so its waits for what has to happen can last until shortly
#   before it (cmake/program_test_lib.sh) rather than a fixed span a loaded machine may not meet;
# - it runs unattended (HALCYNE_UNATTENDED): no window-system box and no desktop file dialog
#   opens, as nobody is there to answer one and a window that waits would hold the test until its
#   timeout. The one test of the real box takes the switch away for the runs it watches, and the
#   tests' stand-in dialog programs lift it while they stand.
# - what a run keeps in the user's data, settings and cache folders (diagnostic dumps the heartbeat
#   writes on a loaded machine, imports, caches) goes to the build's test_home, never to the home
#   folder of whoever runs the suite; a test that looks at those folders sets its own.
# Discovered tests take the rules through halcyne_discover_tests; the tests a folder adds take
# them when the folder's CMakeLists ends, once halcyne_test_defaults() was called there.
set(HALCYNE_TEST_TIMEOUT 300 CACHE STRING "Seconds a test may run when it gives no timeout of its own")
set(HALCYNE_TEST_HOME ${CMAKE_BINARY_DIR}/test_home)
set(HALCYNE_TEST_ENV HALCYNE_UNATTENDED=set:1 XDG_DATA_HOME=set:${HALCYNE_TEST_HOME}/data
    XDG_CONFIG_HOME=set:${HALCYNE_TEST_HOME}/config XDG_CACHE_HOME=set:${HALCYNE_TEST_HOME}/cache)
set(HALCYNE_TEST_DEFAULTS FIXTURES_REQUIRED halcyne_program_folder TIMEOUT ${HALCYNE_TEST_TIMEOUT})
# gtest_discover_tests under the rules; its arguments end inside PROPERTIES, which the rules'
# properties join. The discovery splits a property's list into words, so the whole environment
# list reaches the cases through a file CTest reads after the discovered ones.
function(halcyne_discover_tests name)
  gtest_discover_tests(${name} ${ARGN} ${HALCYNE_TEST_DEFAULTS})
  set(file ${CMAKE_CURRENT_BINARY_DIR}/${name}_environment.cmake)
  set(text "foreach(t IN LISTS ${name}_TESTS)\n")
  string(APPEND text "  set_tests_properties(\"\${t}\" PROPERTIES ENVIRONMENT_MODIFICATION \"${HALCYNE_TEST_ENV}\")\n")
  string(APPEND text "endforeach()\n")
  file(WRITE ${file} "${text}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${file})
endfunction()
function(halcyne_test_defaults_now)
  get_property(tests DIRECTORY PROPERTY TESTS)
  if(NOT tests)
    return()
  endif()
  set_property(TEST ${tests} APPEND PROPERTY ENVIRONMENT_MODIFICATION ${HALCYNE_TEST_ENV})
  foreach(test IN LISTS tests)
    get_test_property(${test} TIMEOUT timeout)
    if(NOT timeout)
      set(timeout ${HALCYNE_TEST_TIMEOUT})
      set_tests_properties(${test} PROPERTIES TIMEOUT ${timeout})
    endif()
    set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT_MODIFICATION HALCYNE_TEST_TIMEOUT=set:${timeout})
  endforeach()
  list(REMOVE_ITEM tests program_folder_before program_folder_after)
  if(tests)
    set_property(TEST ${tests} APPEND PROPERTY FIXTURES_REQUIRED halcyne_program_folder)
  endif()
endfunction()
function(halcyne_test_defaults)
  get_property(armed DIRECTORY PROPERTY HALCYNE_TEST_DEFAULTS_ARMED)
  if(NOT armed)
    set_property(DIRECTORY PROPERTY HALCYNE_TEST_DEFAULTS_ARMED ON)
    cmake_language(DEFER CALL halcyne_test_defaults_now)
  endif()
endfunction()
