# The capture commit's threads test again, built with ThreadSanitizer: only the commit and the
# atomic file layer, so the build stays a few seconds. A reported race fails the test.
if(HALCYNE_TESTS)
  set(cc_dir ${CMAKE_CURRENT_LIST_DIR})
  add_executable(capture_commit_tsan_tests
    ${cc_dir}/capture_commit.cpp ${cc_dir}/../platform/atomic_file.cpp ${cc_dir}/capture_commit_threads_test.cpp)
  target_include_directories(capture_commit_tsan_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/include ${PROJECT_SOURCE_DIR})
  target_compile_options(capture_commit_tsan_tests PRIVATE ${HALCYNE_WARNINGS} -fsanitize=thread -O1 -g)
  target_link_options(capture_commit_tsan_tests PRIVATE -fsanitize=thread)
  target_link_libraries(capture_commit_tsan_tests PRIVATE halcyne::cjson GTest::gtest GTest::gtest_main Threads::Threads)
  add_test(NAME capture_commit_tsan_test COMMAND capture_commit_tsan_tests)
  set_tests_properties(capture_commit_tsan_test PROPERTIES
    ENVIRONMENT "TSAN_OPTIONS=halt_on_error=1 exitcode=66 second_deadlock_stack=1;HALCYNE_TEST_TMP=${CMAKE_CURRENT_BINARY_DIR}/test_tmp"
    COST 5)
endif()
