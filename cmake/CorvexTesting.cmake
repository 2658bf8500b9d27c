# corvex_add_gtest(<name> SOURCES ... [LIBRARIES ...])
# One GoogleTest executable, registered with CTest as one test.
find_package(GTest REQUIRED)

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
