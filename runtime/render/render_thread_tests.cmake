# The render and present threads' tests again, built with ThreadSanitizer: only the two modules,
# the signal-stack helper they call and their tests, so the build stays a few seconds. A reported
# race fails the test.
if(HALCYNE_TESTS)
  set(rt_dir ${CMAKE_CURRENT_LIST_DIR})
  add_executable(render_thread_tsan_tests
    ${rt_dir}/render_thread.cpp ${rt_dir}/present_thread.cpp ${rt_dir}/../platform/signal_stack.cpp
    ${rt_dir}/render_thread_test.cpp ${rt_dir}/present_thread_test.cpp)
  target_include_directories(render_thread_tsan_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/include ${PROJECT_SOURCE_DIR})
  target_compile_options(render_thread_tsan_tests PRIVATE ${HALCYNE_WARNINGS} -fsanitize=thread -O1 -g)
  target_link_options(render_thread_tsan_tests PRIVATE -fsanitize=thread)
  target_link_libraries(render_thread_tsan_tests PRIVATE GTest::gtest GTest::gtest_main Threads::Threads)
  add_test(NAME render_thread_tsan_test COMMAND render_thread_tsan_tests)
  set_tests_properties(render_thread_tsan_test PROPERTIES
    ENVIRONMENT "TSAN_OPTIONS=halt_on_error=1 exitcode=66 second_deadlock_stack=1" COST 15)
endif()
