# Signs KS_SIGN_FILE, a program its link has just written (cmake -P, from ks_sign_after_link).
# The linker's output is kept as unsigned/<name> beside it and signed into signing/<name>, which then
# takes the program's place: a program is signed once, from its unsigned bytes. A signing that leaves no
# signature in the file fails like one that reports an error, whatever the command's status: a token's
# wrapper can exit 0 after a cancelled PIN. When signing fails the program is deleted, so that the next
# build links and signs it again rather than ship it unsigned.
cmake_minimum_required(VERSION 3.21)

get_filename_component(folder "${KS_SIGN_FILE}" DIRECTORY)
get_filename_component(name "${KS_SIGN_FILE}" NAME)
set(unsigned "${folder}/unsigned/${name}")
set(signing "${folder}/signing/${name}")
file(MAKE_DIRECTORY "${folder}/unsigned" "${folder}/signing")
file(REMOVE "${signing}")
file(COPY_FILE "${KS_SIGN_FILE}" "${unsigned}")

# The little-endian number of BYTES bytes at OFFSET of FILE.
function(read_number file offset bytes out)
  file(READ "${file}" hex OFFSET ${offset} LIMIT ${bytes} HEX)
  string(LENGTH "${hex}" length)
  math(EXPR wanted "2 * ${bytes}")
  if(NOT length EQUAL wanted)
    set(${out} -1 PARENT_SCOPE)
    return()
  endif()
  set(reversed "")
  foreach(i RANGE 0 ${bytes})
    if(i LESS bytes)
      math(EXPR at "2 * ${i}")
      string(SUBSTRING "${hex}" ${at} 2 byte)
      set(reversed "${byte}${reversed}")
    endif()
  endforeach()
  math(EXPR value "0x${reversed}")
  set(${out} ${value} PARENT_SCOPE)
endfunction()

# Fails unless FILE's certificate table (the security entry of its data directories) names a place
# inside the file holding at least a certificate's header.
function(require_signature file)
  set(problem "")
  file(SIZE "${file}" size)
  read_number("${file}" 60 4 pe)
  read_number("${file}" ${pe} 4 signature)
  math(EXPR magic_at "${pe} + 24")
  read_number("${file}" ${magic_at} 2 magic)
  if(NOT signature EQUAL 17744) # "PE\0\0"
    set(problem "no PE header")
  elseif(magic EQUAL 267) # 0x10B, 32-bit
    math(EXPR entry "${magic_at} + 96 + 4 * 8")
  elseif(magic EQUAL 523) # 0x20B, 64-bit
    math(EXPR entry "${magic_at} + 112 + 4 * 8")
  else()
    set(problem "an unknown optional header")
  endif()
  if(NOT problem)
    read_number("${file}" ${entry} 4 table)
    math(EXPR size_at "${entry} + 4")
    read_number("${file}" ${size_at} 4 table_size)
    math(EXPR table_end "${table} + ${table_size}")
    if(table EQUAL 0 OR table_size LESS 8)
      set(problem "no certificate table: the file carries no signature")
    elseif(table_end GREATER size)
      set(problem "a certificate table past the file's end")
    endif()
  endif()
  if(problem)
    file(REMOVE "${KS_SIGN_FILE}" "${file}")
    message(FATAL_ERROR "signing ${name} failed: the signed file has ${problem}\n${output}")
  endif()
endfunction()

if(KS_SIGN_COMMAND)
  separate_arguments(command UNIX_COMMAND "${KS_SIGN_COMMAND}")
  file(COPY_FILE "${unsigned}" "${signing}")
  list(APPEND command "${signing}")
else()
  set(command "${KS_OSSLSIGNCODE}" sign -h sha256)
  if(KS_SIGN_CERT MATCHES "\\.(pfx|p12)$")
    list(APPEND command -pkcs12 "${KS_SIGN_CERT}")
  else()
    list(APPEND command -certs "${KS_SIGN_CERT}" -key "${KS_SIGN_KEY}")
  endif()
  if(KS_SIGN_PASSWORD_FILE)
    list(APPEND command -readpass "${KS_SIGN_PASSWORD_FILE}")
  endif()
  if(KS_SIGN_TIMESTAMP_URL)
    list(APPEND command -ts "${KS_SIGN_TIMESTAMP_URL}")
  endif()
  list(APPEND command -in "${unsigned}" -out "${signing}")
endif()

# The build gives the command no terminal: nothing it asks can be answered, so its input is empty.
execute_process(COMMAND ${command} INPUT_FILE /dev/null RESULT_VARIABLE result OUTPUT_VARIABLE output
                ERROR_VARIABLE output)
if(NOT result EQUAL 0 OR NOT EXISTS "${signing}")
  file(REMOVE "${KS_SIGN_FILE}" "${signing}")
  message(FATAL_ERROR "signing ${name} failed (${result}):\n${output}")
endif()
require_signature("${signing}")
file(CHMOD "${signing}" FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
     WORLD_READ WORLD_EXECUTE)
file(RENAME "${signing}" "${KS_SIGN_FILE}")
message(STATUS "signed ${name}")
