# Size of the shipped (32-bit) removal helper against the reference build, and how soon after the
# uninstaller's end its file is gone.
add_executable(self_removal_bench ${CMAKE_CURRENT_LIST_DIR}/self_removal_bench.cpp ${CMAKE_CURRENT_LIST_DIR}/bench_support.cpp)
target_link_libraries(self_removal_bench PRIVATE ks_uninstall ks_harness)
add_dependencies(self_removal_bench stand_in_uninstaller removal_helper)
