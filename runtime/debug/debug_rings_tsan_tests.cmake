# The present cadence's lock-free reader racing a present thread, built with ThreadSanitizer:
# only the telemetry module, the host tables and its test, so the build stays a few
# seconds. A reported race fails the test.
if(HALCYNE_TESTS)
  set(dr_dir ${CMAKE_CURRENT_LIST_DIR})
  add_executable(debug_rings_tsan_tests ${dr_dir}/video_telemetry.cpp ${dr_dir}/video_telemetry_test.cpp
                 ${dr_dir}/../host/host_tables.cpp)
  target_include_directories(debug_rings_tsan_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/include ${PROJECT_SOURCE_DIR})
  target_compile_options(debug_rings_tsan_tests PRIVATE ${HALCYNE_WARNINGS} -fsanitize=thread -O1 -g)
  target_link_options(debug_rings_tsan_tests PRIVATE -fsanitize=thread)
  target_link_libraries(debug_rings_tsan_tests PRIVATE GTest::gtest GTest::gtest_main Threads::Threads)
  add_test(NAME debug_rings_tsan_test COMMAND debug_rings_tsan_tests)
  set_tests_properties(debug_rings_tsan_test PROPERTIES
    ENVIRONMENT "TSAN_OPTIONS=halt_on_error=1 exitcode=66 second_deadlock_stack=1" COST 10)
endif()
