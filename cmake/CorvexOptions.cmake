# Compiler settings shared by every target.
#
# Precision is behaviour: no contraction into fused multiply-add, no fast-math,
# no flush-to-zero. These apply to all code, in every build type.

option(CORVEX_WERROR "Treat warnings as errors" OFF)
set(CORVEX_SANITIZE "" CACHE STRING "Sanitizers to build with: '', 'address,undefined', 'thread' or (clang, for the fuzzer) 'fuzzer-no-link,address,undefined'")
set(CORVEX_MARCH "" CACHE STRING "Optional -march value (for example x86-64-v3)")
# LLVM's C++ library, the one macOS ships, in place of libstdc++ (clang only):
# Linux CI builds with it so that what only that library refuses shows here.
option(CORVEX_LIBCXX "Build against libc++ instead of libstdc++ (clang only)" OFF)

add_compile_options(-ffp-contract=off -fno-fast-math -fno-strict-aliasing)
add_compile_options(-Wall -Wextra)
if(CORVEX_WERROR)
  add_compile_options(-Werror)
endif()
if(CORVEX_LIBCXX)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "CORVEX_LIBCXX needs clang (CMAKE_CXX_COMPILER=clang++)")
  endif()
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-stdlib=libc++>)
  add_link_options(-stdlib=libc++)
endif()
if(CORVEX_MARCH)
  add_compile_options(-march=${CORVEX_MARCH})
endif()

if(CORVEX_SANITIZE)
  # Line tables are all a sanitizer report needs, and much cheaper to build
  # than full debug information.
  add_compile_options(-fsanitize=${CORVEX_SANITIZE} -fno-omit-frame-pointer -g1)
  # -O1, as the sanitizers advise: the tests run fast enough, and the
  # sanitizer builds cost a third less to compile. The fuzzer keeps the
  # build type's level, for executions per second.
  if(NOT CORVEX_SANITIZE MATCHES "fuzzer")
    add_compile_options(-O1)
  endif()
  add_link_options(-fsanitize=${CORVEX_SANITIZE})
  if(CORVEX_SANITIZE MATCHES "address|undefined")
    add_compile_options(-fno-sanitize-recover=all)
    add_link_options(-fno-sanitize-recover=all)
  endif()
endif()

include(${CMAKE_CURRENT_LIST_DIR}/CorvexPreciseMath.cmake)
