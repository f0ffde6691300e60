# The silent uninstall against a peer's uninstaller (NSIS, built by ./dev bench with makensis) removing
# the same tree, and the size of the shipped uninstaller against the peer's 32-bit one.
add_executable(silent_uninstall_bench ${CMAKE_CURRENT_LIST_DIR}/silent_uninstall_bench.cpp
               ${CMAKE_CURRENT_LIST_DIR}/bench_support.cpp)
target_link_libraries(silent_uninstall_bench PRIVATE ks_uninstall ks_test_support)
add_dependencies(silent_uninstall_bench Uninstall)
