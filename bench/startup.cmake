# Time from process start to the uninstall dialog, against a program that only shows a dialog from a
# template; and the size of the shipped uninstaller.
add_executable(minimal_dialog WIN32 ${CMAKE_CURRENT_LIST_DIR}/minimal_dialog.cpp ${CMAKE_CURRENT_LIST_DIR}/minimal_dialog.rc)
target_link_options(minimal_dialog PRIVATE -municode)
set_property(SOURCE ${CMAKE_CURRENT_LIST_DIR}/minimal_dialog.rc APPEND PROPERTY OBJECT_DEPENDS
             ${CMAKE_CURRENT_LIST_DIR}/minimal_dialog.h)
# Not a benchmark itself: kept out of the folder whose programs ./dev bench runs.
set_target_properties(minimal_dialog PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/programs)

add_executable(startup_bench ${CMAKE_CURRENT_LIST_DIR}/startup_bench.cpp ${CMAKE_CURRENT_LIST_DIR}/bench_support.cpp)
target_link_libraries(startup_bench PRIVATE ks_uninstall ks_harness)
add_dependencies(startup_bench minimal_dialog Uninstall)
