# Reading the uninstall log and removing what it lists, against the plain system calls.
add_executable(log_read_bench ${CMAKE_CURRENT_LIST_DIR}/log_read_bench.cpp ${CMAKE_CURRENT_LIST_DIR}/bench_support.cpp)
target_link_libraries(log_read_bench PRIVATE ks_uninstall ks_test_support)
add_executable(removal_bench ${CMAKE_CURRENT_LIST_DIR}/removal_bench.cpp ${CMAKE_CURRENT_LIST_DIR}/bench_support.cpp)
target_link_libraries(removal_bench PRIVATE ks_uninstall ks_test_support)
