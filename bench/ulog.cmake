# The maker's log check at two sizes.
add_executable(ulog_check_bench ${CMAKE_CURRENT_LIST_DIR}/ulog_check_bench.cpp ${CMAKE_CURRENT_LIST_DIR}/bench_support.cpp)
target_link_libraries(ulog_check_bench PRIVATE ks_ulog ks_test_support)
