# Checks that are steps of every build, of either architecture: a program that fails one is deleted by
# the check, so the build fails and the next one links and checks it again.

# The libraries the shipped programs may import at load time: those Windows always loads from the system
# folder, and comctl32, which the manifest redirects to the system's assembly. Any other library would be
# looked for beside the uninstaller first, in a folder whose content may not be the maker's.
set(ks_allowed_imports kernel32.dll user32.dll gdi32.dll advapi32.dll shell32.dll shlwapi.dll msvcrt.dll ole32.dll
                       oleaut32.dll comctl32.dll)

# ks_check_imports(<target>): after its link, the program imports only the libraries above.
function(ks_check_imports target)
  add_custom_command(TARGET ${target} POST_BUILD
                     COMMAND ${CMAKE_COMMAND} "-DKS_PROGRAM=$<TARGET_FILE:${target}>" "-DKS_OBJDUMP=${CMAKE_OBJDUMP}"
                             "-DKS_ALLOWED_IMPORTS=${ks_allowed_imports}" -P ${CMAKE_SOURCE_DIR}/cmake/check_imports.cmake
                     VERBATIM)
endfunction()

# ks_check_helper_link(<target> <map> <size limit in bytes>): after its link, the removal helper took in no
# code of the C++ library and no unwinder, as its link map shows, and stays within its size.
function(ks_check_helper_link target map limit)
  add_custom_command(TARGET ${target} POST_BUILD
                     COMMAND ${CMAKE_COMMAND} "-DKS_PROGRAM=$<TARGET_FILE:${target}>" "-DKS_MAP=${map}"
                             "-DKS_SIZE_LIMIT=${limit}" -P ${CMAKE_SOURCE_DIR}/cmake/check_helper_link.cmake
                     VERBATIM)
endfunction()

# The layer check: every source under src/ keeps the order of src/layers. Each layer's library waits for
# it (ks_check_layers_before), so that no build compiles a source that breaks the order.
file(GLOB_RECURSE ks_layered_sources CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/src/*/*.h
     ${CMAKE_SOURCE_DIR}/src/*/*.cpp)
list(SORT ks_layered_sources)
set(ks_layers_checked ${CMAKE_BINARY_DIR}/layers_checked.stamp)
add_custom_command(OUTPUT ${ks_layers_checked}
                   COMMAND awk -v layers=src/layers -f cmake/check_layers.awk ${ks_layered_sources}
                   COMMAND ${CMAKE_COMMAND} -E touch ${ks_layers_checked}
                   DEPENDS ${CMAKE_SOURCE_DIR}/src/layers ${CMAKE_SOURCE_DIR}/cmake/check_layers.awk ${ks_layered_sources}
                   WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
                   COMMENT "Checking that the sources under src/ keep the order of src/layers"
                   VERBATIM)
add_custom_target(ks_layer_check DEPENDS ${ks_layers_checked})

function(ks_check_layers_before target)
  add_dependencies(${target} ks_layer_check)
endfunction()
