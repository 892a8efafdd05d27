# The record other threads read while the session thread commits, built with ThreadSanitizer:
# only the settings module and its snapshot test, so the build stays a few seconds. A reported
# race fails the test.
if(HALCYNE_TESTS)
  set(st_dir ${CMAKE_CURRENT_LIST_DIR})
  add_executable(settings_tsan_tests ${st_dir}/settings.cpp ${st_dir}/settings_snapshot_test.cpp)
  target_include_directories(settings_tsan_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/include ${PROJECT_SOURCE_DIR})
  target_compile_options(settings_tsan_tests PRIVATE ${HALCYNE_WARNINGS} -fsanitize=thread -O1 -g)
  target_link_options(settings_tsan_tests PRIVATE -fsanitize=thread)
  target_link_libraries(settings_tsan_tests PRIVATE GTest::gtest GTest::gtest_main Threads::Threads)
  add_test(NAME settings_tsan_test COMMAND settings_tsan_tests)
  set_tests_properties(settings_tsan_test PROPERTIES
    ENVIRONMENT "TSAN_OPTIONS=halt_on_error=1 exitcode=66 second_deadlock_stack=1" COST 10)
endif()
