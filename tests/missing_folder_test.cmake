# Configures a copy of the source tree with one folder taken away and expects the configure to stop
# with an error naming that folder's CMakeLists.txt. Run with cmake -P:
#   -DSOURCE_DIR=<project source> -DWORK_DIR=<scratch folder> -DGENERATOR=<generator>
#   -DC_COMPILER=<cc> -DCXX_COMPILER=<c++> -DFOLDERS=<folder,folder...>
# Each folder is tried on its own; one build folder serves every try, so only the first configure
# detects the compilers. Qt, the benchmarks and libusb are off: they are not needed to reach the
# check, and finding them would only slow the test down.
set(copy ${WORK_DIR}/source)
set(build ${WORK_DIR}/build)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${copy})
# Everything but build folders inside the source tree (anything holding a CMakeCache.txt) and git's.
file(GLOB entries RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*)
foreach(entry ${entries})
  if(NOT entry STREQUAL ".git" AND NOT EXISTS ${SOURCE_DIR}/${entry}/CMakeCache.txt)
    file(COPY ${SOURCE_DIR}/${entry} DESTINATION ${copy})
  endif()
endforeach()

string(REPLACE "," ";" folders "${FOLDERS}")
foreach(folder ${folders})
  file(RENAME ${copy}/${folder} ${copy}/${folder}.away)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${copy} -B ${build} -G ${GENERATOR}
            -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
            -DVQ_WITH_QT=OFF -DVQ_WITH_BENCH=OFF -DVQ_WITH_LIBUSB=OFF
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  file(RENAME ${copy}/${folder}.away ${copy}/${folder})
  string(REGEX REPLACE "[ \n]+" " " flat "${output}")
  if(result EQUAL 0)
    message(FATAL_ERROR "the configure without ${folder}/ succeeded:\n${output}")
  endif()
  if(NOT flat MATCHES "CMake Error.*${folder}/CMakeLists.txt is missing")
    message(FATAL_ERROR "the configure without ${folder}/ failed without naming it:\n${output}")
  endif()
  message(STATUS "without ${folder}/: stopped, naming ${folder}/CMakeLists.txt")
endforeach()
file(REMOVE_RECURSE ${WORK_DIR})
