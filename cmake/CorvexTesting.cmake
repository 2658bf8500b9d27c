# corvex_add_gtest(<name> SOURCES ... [LIBRARIES ...])
# One GoogleTest executable, registered with CTest as one test.
if(CORVEX_LIBCXX OR WIN32)
  # Debian's libgtest is built against this machine's libstdc++; build
  # GoogleTest from the sources Debian ships (package googletest) against
  # libc++, or with the Windows cross compiler, instead. It is built once
  # in the build folder and kept there.
  set(CORVEX_GTEST_SOURCE_DIR "/usr/src/googletest" CACHE PATH "GoogleTest sources for libc++ builds")
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(${CORVEX_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
else()
  find_package(GTest REQUIRED)
endif()

function(corvex_add_gtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBRARIES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES} GTest::gtest GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR})
  add_test(NAME ${name} COMMAND ${name})
endfunction()

# Counts allocations on a thread (tests of the audio path).
add_library(corvex_test_alloc STATIC ${PROJECT_SOURCE_DIR}/tests/support/alloc_counter.cc)
target_include_directories(corvex_test_alloc PUBLIC ${PROJECT_SOURCE_DIR})

# corvex_add_fuzzer(<name> SOURCES ... [LIBRARIES ...] [SEED_DIR dir]
#                   [SECONDS n] [ARGS ...])
# A libFuzzer target, built only in a build configured with
# -DCORVEX_SANITIZE=fuzzer-no-link,... (clang), and its bounded run as the
# test <name> (SECONDS, default 10). The run reads SEED_DIR/corpus (the
# seeds) and SEED_DIR/regressions (inputs that once failed), when present,
# and writes new inputs to a folder in the build tree, never to the sources.
function(corvex_add_fuzzer name)
  cmake_parse_arguments(ARG "" "SEED_DIR;SECONDS" "SOURCES;LIBRARIES;ARGS" ${ARGN})
  if(NOT CORVEX_SANITIZE MATCHES "fuzzer")
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR})
  if(NOT ARG_SECONDS)
    set(ARG_SECONDS 10)
  endif()
  set(work ${CMAKE_CURRENT_BINARY_DIR}/${name}_corpus)
  file(MAKE_DIRECTORY ${work})
  set(dirs ${work})
  foreach(sub corpus regressions)
    if(ARG_SEED_DIR AND EXISTS ${ARG_SEED_DIR}/${sub})
      list(APPEND dirs ${ARG_SEED_DIR}/${sub})
    endif()
  endforeach()
  add_test(NAME ${name} COMMAND ${name} -max_total_time=${ARG_SECONDS} -timeout=10 -rss_limit_mb=2048
           ${ARG_ARGS} ${dirs})
  set_tests_properties(${name} PROPERTIES LABELS fuzz COST ${ARG_SECONDS})
endfunction()
