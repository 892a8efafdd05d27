# The decode worker, dump and preload tests of both pack formats again, built with
# ThreadSanitizer: only the packs' own sources and the few helpers they call, so the build stays a
# few seconds. A reported race fails the test.
if(HALCYNE_TESTS)
  set(tp_dir ${CMAKE_CURRENT_LIST_DIR})
  add_executable(texpack_worker_tsan_tests
    ${tp_dir}/keyed_texture_pack.cpp ${tp_dir}/keyed_texture_names.cpp ${tp_dir}/texture_image_decode.cpp
    ${tp_dir}/keyed_texture_tracking.cpp ${tp_dir}/keyed_texture_match.cpp ${tp_dir}/keyed_texture_worker.cpp
    ${tp_dir}/keyed_texture_dump.cpp ${tp_dir}/../platform/psx_path.cpp
    ${tp_dir}/../platform/atomic_file.cpp ${tp_dir}/../host/png_writer.cpp
    ${tp_dir}/hd_texture_pack.cpp ${tp_dir}/hd_texture_decode.cpp ${tp_dir}/hd_texture_preload.cpp
    ${tp_dir}/texture_preload.cpp ${tp_dir}/keyed_texture_preload.cpp
    ${tp_dir}/keyed_texture_worker_test.cpp ${tp_dir}/keyed_texture_preload_test.cpp ${tp_dir}/hd_texture_decode_test.cpp
    ${tp_dir}/keyed_texture_dump_test.cpp ${tp_dir}/texture_preload_test.cpp)
  target_include_directories(texpack_worker_tsan_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/include ${PROJECT_SOURCE_DIR})
  target_compile_options(texpack_worker_tsan_tests PRIVATE ${HALCYNE_WARNINGS} -fsanitize=thread -O1 -g)
  target_link_options(texpack_worker_tsan_tests PRIVATE -fsanitize=thread)
  target_link_libraries(texpack_worker_tsan_tests PRIVATE halcyne::stb halcyne::webp halcyne::xxhash GTest::gtest
    GTest::gtest_main Threads::Threads)
  add_test(NAME texpack_worker_tsan_test COMMAND texpack_worker_tsan_tests)
  set_tests_properties(texpack_worker_tsan_test PROPERTIES
    ENVIRONMENT "TSAN_OPTIONS=halt_on_error=1 exitcode=66 second_deadlock_stack=1;HALCYNE_TEST_TMP=${CMAKE_CURRENT_BINARY_DIR}/test_tmp"
    COST 15)
endif()
