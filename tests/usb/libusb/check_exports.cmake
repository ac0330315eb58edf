# Fails unless the shared library's dynamic symbol table defines exactly the seven entry points.
# Run as: cmake -DNM=<nm> -DLIBRARY=<file> -P check_exports.cmake
execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY}
  OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${listing}")
set(names)
foreach(line IN LISTS lines)
  # "<address> <type> <name>"; the version node names nm prints as absolute symbols are not code.
  if(line MATCHES "^[0-9a-fA-F]+ ([A-Za-z]) ([^ @]+)")
    if(NOT CMAKE_MATCH_1 STREQUAL "A")
      list(APPEND names ${CMAKE_MATCH_2})
    endif()
  endif()
endforeach()
list(SORT names)
set(expected _MPUSBClose _MPUSBGetDLLVersion _MPUSBGetDeviceCount _MPUSBOpen _MPUSBRead
  _MPUSBReadInt _MPUSBWrite)
if(NOT names STREQUAL expected)
  message(FATAL_ERROR "exports of ${LIBRARY}:\n  ${names}\nexpected:\n  ${expected}")
endif()
message(STATUS "exports: ${names}")
