# Configures the source tree with one folder taken away and expects the configure to stop with an
# error naming that folder's CMakeLists.txt. Run with cmake -P:
#   -DSOURCE_DIR=<project source> -DWORK_DIR=<scratch folder> -DGENERATOR=<generator>
#   -DMAKE_PROGRAM=<its build tool> -DC_COMPILER=<cc> -DCXX_COMPILER=<c++> -DFOLDERS=<folder,folder...>
# The tree without the folder is made of links, not copies: a real folder for each folder on the
# way down to the one taken away, a link to the source for everything else. Nothing is copied, so
# build folders anywhere in the source (the running one included) cost nothing and are never
# walked, and the source itself is never changed (file(REMOVE_RECURSE) removes a link, never what it
# points at).
# Each folder is tried on its own; one build folder serves every try, so only the first configure
# detects the compilers. Qt, the benchmarks and libusb are off: they are not needed to reach the
# check, and finding them would only slow the test down.
set(tree ${WORK_DIR}/source)
set(build ${WORK_DIR}/build)
file(REMOVE_RECURSE ${WORK_DIR})

# `to` mirrors `from` by links, except along `path` (a list of folder names): the folder named by its
# first element is mirrored the same way with the rest of the list, and its last element is left out.
function(vq_link_tree_without from to path)
  file(MAKE_DIRECTORY ${to})
  list(POP_FRONT path away)
  file(GLOB entries RELATIVE ${from} ${from}/*)  # hidden entries too
  foreach(entry ${entries})
    if(entry STREQUAL away)
      if(path)
        vq_link_tree_without(${from}/${entry} ${to}/${entry} "${path}")
      endif()
    else()
      file(CREATE_LINK ${from}/${entry} ${to}/${entry} SYMBOLIC)
    endif()
  endforeach()
endfunction()

string(REPLACE "," ";" folders "${FOLDERS}")
foreach(folder ${folders})
  if(NOT EXISTS ${SOURCE_DIR}/${folder}/CMakeLists.txt)
    message(FATAL_ERROR "${folder}/ is not a folder of the source tree to take away")
  endif()
  file(REMOVE_RECURSE ${tree})
  string(REPLACE "/" ";" path "${folder}")
  vq_link_tree_without(${SOURCE_DIR} ${tree} "${path}")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${tree} -B ${build} -G ${GENERATOR}
            -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM}
            -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
            -DVQ_WITH_QT=OFF -DVQ_WITH_BENCH=OFF -DVQ_WITH_LIBUSB=OFF
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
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
