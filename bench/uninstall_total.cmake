# The whole uninstall, from the press of Yes to the installation folder gone, against a plain delete loop.
add_executable(uninstall_total_bench ${CMAKE_CURRENT_LIST_DIR}/uninstall_total_bench.cpp
               ${CMAKE_CURRENT_LIST_DIR}/bench_support.cpp)
target_link_libraries(uninstall_total_bench PRIVATE ks_uninstall ks_test_support)
