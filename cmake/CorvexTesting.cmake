# corvex_add_gtest(<name> SOURCES ... [LIBRARIES ...])
# One GoogleTest executable, registered with CTest as one test.
if(CORVEX_LIBCXX)
  # Debian's libgtest is built against libstdc++; build GoogleTest from the
  # sources Debian ships (package googletest) against libc++ instead.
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
