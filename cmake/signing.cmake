# Optional code signing of what the maker ships: the removal helper after its link (before the
# uninstaller's resources pack it), the uninstaller and the log tool after theirs. Off unless one of the
# two ways below is given; the build is then exactly as without this file.
#
#   KS_SIGN_CERT, KS_SIGN_KEY, KS_SIGN_PASSWORD_FILE, KS_SIGN_TIMESTAMP_URL: osslsigncode signs with a
#     certificate and key (PEM or DER), or with a .pfx/.p12 file in KS_SIGN_CERT that holds both. The key's
#     password is read by osslsigncode from the file named, so it is on no command line and in no cache;
#     the build has no terminal to ask on, so an encrypted key needs that file.
#   KS_SIGN_COMMAND: a command line that signs, in place, the file whose path is added as its last
#     argument (a key in a hardware token or a signing service; tests/signing/sign_in_place.sh is such a
#     wrapper around osslsigncode).
# Either way the build fails unless the program it signed then carries a signature (cmake/sign_file.cmake).
set(KS_SIGN_CERT "" CACHE FILEPATH "code-signing certificate (PEM/DER), or a .pfx/.p12 holding certificate and key")
set(KS_SIGN_KEY "" CACHE FILEPATH "private key of KS_SIGN_CERT (PEM/DER); not with a .pfx/.p12")
set(KS_SIGN_PASSWORD_FILE "" CACHE FILEPATH "file holding the password of the key or of the .pfx/.p12")
set(KS_SIGN_TIMESTAMP_URL "" CACHE STRING "RFC 3161 timestamp server for the signatures (optional)")
set(KS_SIGN_COMMAND "" CACHE STRING "command that signs in place the file named as its last argument")

set(ks_signing OFF)
set(ks_sign_arguments)
set(ks_sign_inputs)
if(KS_SIGN_CERT AND KS_SIGN_COMMAND)
  message(FATAL_ERROR "signing: give KS_SIGN_CERT or KS_SIGN_COMMAND, not both")
elseif(KS_SIGN_COMMAND)
  set(ks_signing ON)
  list(APPEND ks_sign_arguments "-DKS_SIGN_COMMAND=${KS_SIGN_COMMAND}")
elseif(KS_SIGN_CERT)
  set(ks_signing ON)
  find_program(KS_OSSLSIGNCODE osslsigncode)
  if(NOT KS_OSSLSIGNCODE)
    message(FATAL_ERROR "signing: osslsigncode not found (Debian package osslsigncode)")
  endif()
  foreach(file KS_SIGN_CERT KS_SIGN_KEY KS_SIGN_PASSWORD_FILE)
    if(${file})
      get_filename_component(${file} "${${file}}" ABSOLUTE)
      if(NOT EXISTS "${${file}}")
        message(FATAL_ERROR "signing: ${file} names no file: ${${file}}")
      endif()
      list(APPEND ks_sign_inputs "${${file}}")
    endif()
  endforeach()
  if(KS_SIGN_CERT MATCHES "\\.(pfx|p12)$")
    if(KS_SIGN_KEY)
      message(FATAL_ERROR "signing: a .pfx/.p12 holds its key; leave KS_SIGN_KEY empty")
    endif()
  elseif(NOT KS_SIGN_KEY)
    message(FATAL_ERROR "signing: KS_SIGN_KEY names the key of ${KS_SIGN_CERT}")
  endif()
  # The build runs osslsigncode without a terminal: it cannot ask for a password, so an encrypted key
  # needs the file that holds it.
  if(KS_SIGN_KEY AND NOT KS_SIGN_PASSWORD_FILE)
    file(STRINGS "${KS_SIGN_KEY}" encrypted LIMIT_COUNT 1 REGEX "^-----BEGIN ENCRYPTED PRIVATE KEY-----|^Proc-Type: 4,ENCRYPTED")
    if(encrypted)
      message(FATAL_ERROR "signing: ${KS_SIGN_KEY} is encrypted; KS_SIGN_PASSWORD_FILE names the file holding its password")
    endif()
  endif()
  list(APPEND ks_sign_arguments "-DKS_OSSLSIGNCODE=${KS_OSSLSIGNCODE}" "-DKS_SIGN_CERT=${KS_SIGN_CERT}"
       "-DKS_SIGN_KEY=${KS_SIGN_KEY}" "-DKS_SIGN_PASSWORD_FILE=${KS_SIGN_PASSWORD_FILE}"
       "-DKS_SIGN_TIMESTAMP_URL=${KS_SIGN_TIMESTAMP_URL}")
elseif(KS_SIGN_KEY OR KS_SIGN_PASSWORD_FILE OR KS_SIGN_TIMESTAMP_URL)
  message(FATAL_ERROR "signing: KS_SIGN_KEY, KS_SIGN_PASSWORD_FILE and KS_SIGN_TIMESTAMP_URL go with KS_SIGN_CERT")
endif()
# A release build (the release preset) is signed or not built at all.
option(KS_REQUIRE_SIGNING "fail the configure unless KS_SIGN_CERT or KS_SIGN_COMMAND is given" OFF)
if(KS_REQUIRE_SIGNING AND NOT ks_signing)
  message(FATAL_ERROR "signing: this build is signed; give KS_SIGN_CERT (with KS_SIGN_KEY or a .pfx/.p12, and "
                      "KS_SIGN_PASSWORD_FILE for an encrypted key) or KS_SIGN_COMMAND")
endif()
if(ks_signing)
  message(STATUS "signing: the removal helper, Uninstall.exe and ulog.exe are signed after their link")
endif()

# ks_sign_after_link(<target>): signs the target's program as the last step of its link, so that every
# link signs once and a program that was not linked again is not signed again. The linker's output is
# kept in unsigned/ beside it. The link depends on the certificate, key and password files, so that a
# new certificate links and signs again.
function(ks_sign_after_link target)
  if(NOT ks_signing)
    return()
  endif()
  add_custom_command(TARGET ${target} POST_BUILD
                     COMMAND ${CMAKE_COMMAND} "-DKS_SIGN_FILE=$<TARGET_FILE:${target}>" ${ks_sign_arguments}
                             -P ${CMAKE_SOURCE_DIR}/cmake/sign_file.cmake
                     VERBATIM)
  if(ks_sign_inputs)
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${ks_sign_inputs})
  endif()
endfunction()
