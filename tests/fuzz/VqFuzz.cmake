# libFuzzer targets. Built only when the compiler is clang and can link -fsanitize=fuzzer; with any
# other compiler vq_add_fuzz_target does nothing, so a declaration never breaks a build.
#
# Declaring a target is one call, from tests/fuzz/CMakeLists.txt:
#
#   vq_add_fuzz_target(<name> LIBS <libraries>)
#
# It builds tests/fuzz/<name>_fuzz.cpp (which defines LLVMFuzzerTestOneInput) into
# <build>/fuzz/fuzz_<name>, linked with the libraries, and adds the test Fuzz.<name> (label "fuzz")
# that runs it for VQ_FUZZ_SECONDS seconds from its corpus of starting inputs in tests/fuzz/corpus/<name>/ (kept in
# the repository). New inputs go to <build>/fuzz/corpus/<name>/, findings to
# <build>/fuzz/artifacts/. A library that is not part of this build stops the configure.
# Optional: SOURCES <files> (instead of <name>_fuzz.cpp), CORPUS <dir>, ARGS <libFuzzer flags>.
#
# For coverage the code under test is built with -fsanitize=fuzzer-no-link (scripts/test passes it
# in CMAKE_CXX_FLAGS together with -DVQ_SANITIZE=address,undefined); the targets themselves link
# with -fsanitize=fuzzer,address,undefined.
include_guard(GLOBAL)
include(CheckCXXSourceCompiles)

set(VQ_FUZZ_SECONDS 5 CACHE STRING "Seconds each fuzz target runs as a test")

if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  set(CMAKE_REQUIRED_FLAGS "-fsanitize=fuzzer")
  set(CMAKE_REQUIRED_LINK_OPTIONS "-fsanitize=fuzzer")
  check_cxx_source_compiles([[
    #include <cstddef>
    #include <cstdint>
    extern "C" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) { return 0; }
  ]] VQ_HAVE_LIBFUZZER)
  unset(CMAKE_REQUIRED_FLAGS)
  unset(CMAKE_REQUIRED_LINK_OPTIONS)
  if(NOT VQ_HAVE_LIBFUZZER)
    message(WARNING "clang cannot link -fsanitize=fuzzer (is libclang-rt-dev installed?): "
                    "the fuzz targets are not built")
  endif()
endif()

function(vq_add_fuzz_target name)
  if(NOT VQ_HAVE_LIBFUZZER)
    return()
  endif()
  cmake_parse_arguments(F "" "CORPUS" "SOURCES;LIBS;ARGS" ${ARGN})
  foreach(lib ${F_LIBS})
    if(NOT TARGET ${lib})
      message(FATAL_ERROR "fuzz target ${name}: ${lib} is not a library of this build")
    endif()
  endforeach()
  if(NOT F_SOURCES)
    set(F_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/${name}_fuzz.cpp)
  endif()
  if(NOT F_CORPUS)
    set(F_CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/${name})
  endif()
  if(NOT IS_DIRECTORY ${F_CORPUS})
    message(WARNING "fuzz target ${name}: no seed corpus at ${F_CORPUS}; it starts from nothing")
    set(F_CORPUS "")
  endif()

  set(target fuzz_${name})
  add_executable(${target} ${F_SOURCES})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PRIVATE ${F_LIBS} Threads::Threads)
  target_compile_options(${target} PRIVATE -fsanitize=fuzzer,address,undefined -fno-omit-frame-pointer)
  target_link_options(${target} PRIVATE -fsanitize=fuzzer,address,undefined)
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz
                                             AUTOMOC OFF)

  set(work ${CMAKE_BINARY_DIR}/fuzz/corpus/${name})
  set(artifacts ${CMAKE_BINARY_DIR}/fuzz/artifacts)
  file(MAKE_DIRECTORY ${work} ${artifacts})
  add_test(NAME Fuzz.${name}
    COMMAND ${target} -max_total_time=${VQ_FUZZ_SECONDS} -timeout=10 -rss_limit_mb=2048
            -print_final_stats=1 -artifact_prefix=${artifacts}/${name}- ${F_ARGS} ${work} ${F_CORPUS})
  set_tests_properties(Fuzz.${name} PROPERTIES
    LABELS fuzz
    TIMEOUT 300
    ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1:halt_on_error=1;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
endfunction()
