# Fails the link of the removal helper KS_PROGRAM (cmake -P, from ks_check_helper_link) when its link map
# KS_MAP shows code of the C++ library taken in (its strings, its demangler, the threads library, the C
# library's formatted output, which come together once a shared source uses a std::wstring), or the
# unwinder, or when the program is larger than KS_SIZE_LIMIT bytes. The discarded sections are left out
# of the map's reading, as they are not in the program. The program is deleted on a failure, so that the
# next build links and checks it again.
cmake_minimum_required(VERSION 3.21)

get_filename_component(name "${KS_PROGRAM}" NAME)
file(READ "${KS_MAP}" map)
# Everything from "Discarded input sections" to "Memory Configuration" is what the link left out.
string(FIND "${map}" "Discarded input sections" discarded)
string(FIND "${map}" "Memory Configuration" memory)
if(discarded GREATER_EQUAL 0 AND memory GREATER discarded)
  string(SUBSTRING "${map}" 0 ${discarded} kept)
  string(SUBSTRING "${map}" ${memory} -1 rest)
  string(APPEND kept "${rest}")
else()
  set(kept "${map}")
endif()
string(REGEX MATCHALL
       "lib(std|sup)c\\+\\+\\.a\\([^)]*\\)|libwinpthread[^ )]*\\([^)]*\\)|libgcc_eh\\.a\\([^)]*\\)|_Unwind_[A-Za-z_]+|mingw_pformat|basic_string[<I]|__cxa_demangle"
       found "${kept}")
set(problems)
if(found)
  list(REMOVE_DUPLICATES found)
  list(SUBLIST found 0 12 found)
  list(JOIN found "\n    " found)
  list(APPEND problems "it links code of the C++ library or the unwinder:\n    ${found}")
endif()
file(SIZE "${KS_PROGRAM}" size)
if(size GREATER KS_SIZE_LIMIT)
  list(APPEND problems "it is ${size} bytes, over its limit of ${KS_SIZE_LIMIT}")
endif()
if(problems)
  file(REMOVE "${KS_PROGRAM}")
  list(JOIN problems "\n" problems)
  message(FATAL_ERROR "helper check: ${name}: ${problems}")
endif()
