# Build helpers shared by every folder.
#
# halcyne_folder_library(<target> <dir>...) makes a static library from every .cpp under the
# given folders except the tests (*_test.cpp), guest test programs (folders named "guest") and
# test helpers (folders named "test").
# halcyne_folder_tests(<name> <dir> LIBS <libs>...) makes one GoogleTest executable of every
# *_test.cpp under <dir>, registered with CTest.

set(HALCYNE_WARNINGS -Wall -Wextra)
# Test code is built for compile speed (-Og: half the time of -O2, still debuggable); the code it
# tests sits in the libraries, built with the build type's optimisation.
set(HALCYNE_TEST_OPTIONS ${HALCYNE_WARNINGS} $<$<CONFIG:RelWithDebInfo,Release>:-Og>)

# Test files spend most of their compile time reading GoogleTest and the standard library: a test
# executable reads them once, as a precompiled header its files share.
function(halcyne_test_headers target)
  get_target_property(sources ${target} SOURCES)
  list(LENGTH sources count)
  if(count LESS 2)
    return()
  endif()
  target_precompile_headers(${target} PRIVATE <gtest/gtest.h> <algorithm> <cstdlib> <cstring> <filesystem>
                            <fstream> <functional> <map> <sstream> <string> <vector>)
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
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB_RECURSE tests CONFIGURE_DEPENDS "${dir}/*_test.cpp")
  if(NOT tests)
    return()
  endif()
  add_executable(${name} ${tests})
  target_compile_options(${name} PRIVATE ${HALCYNE_TEST_OPTIONS})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  halcyne_test_headers(${name})
  # Fixture files are found by this absolute path: __FILE__ may be relative to the build.
  if(IS_DIRECTORY ${dir}/testdata)
    target_compile_definitions(${name} PRIVATE "HALCYNE_TESTDATA_DIR=\"${dir}/testdata\"")
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
                       PROPERTIES ENVIRONMENT "HALCYNE_TEST_TMP=${CMAKE_CURRENT_BINARY_DIR}/test_tmp")
endfunction()
