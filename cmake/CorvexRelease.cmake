# What a release build adds to the code it ships (Release and MinSizeRel,
# the build types a release is made from):
#
# - Reproducible output: no build path enters a binary. The source folder
#   appears as ".", the build folder as "build", so two builds of one
#   commit in different folders give the same bytes. (Debug builds keep
#   their absolute paths for the debugger.)
# - Debug information for the shipped code (src/, plugins/, tools/, see
#   corvex_shipped_debug_info): scripts/package.sh splits it into separate
#   files and ships the binaries stripped. -g changes no instruction (the
#   modules' code sections are byte-identical with and without it).
# - Hardening as Debian's hardening=+all builds it: read-only relocations
#   resolved at load (relro, now), and the C library's checked string and memory functions
#   where a size is known at compile time (_FORTIFY_SOURCE=2; needs
#   optimisation, so not in Debug, and the sanitizers bring their own).

set(_corvex_release_configs "$<CONFIG:Release,MinSizeRel>")

if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  # Later maps win over earlier ones: the build folder may lie inside the
  # source folder.
  add_compile_options(
    "$<${_corvex_release_configs}:-ffile-prefix-map=${PROJECT_SOURCE_DIR}/=./>"
    "$<${_corvex_release_configs}:-ffile-prefix-map=${PROJECT_BINARY_DIR}/=build/>")
endif()

if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  add_link_options("LINKER:-z,relro" "LINKER:-z,now")
  if(NOT CORVEX_SANITIZE)
    add_compile_definitions("$<$<CONFIG:Release,MinSizeRel,RelWithDebInfo>:_FORTIFY_SOURCE=2>")
  endif()
endif()

# corvex_shipped_debug_info(ON) before the folders whose code ships, OFF
# after them: their targets get -g in release builds, the tests and
# benchmarks do not (debug information for them would only cost build time).
function(corvex_shipped_debug_info state)
  set(flag "$<${_corvex_release_configs}:-g>")
  get_property(options DIRECTORY PROPERTY COMPILE_OPTIONS)
  list(REMOVE_ITEM options "${flag}")
  if(state)
    list(APPEND options "${flag}")
  endif()
  set_property(DIRECTORY PROPERTY COMPILE_OPTIONS "${options}")
endfunction()

# The release notes' newest entry ("VERSION (YYYY-MM-DD)") must be this
# version's: the version is said once, in project(), and NEWS follows it.
# Its date dates the manual page.
file(STRINGS "${PROJECT_SOURCE_DIR}/NEWS" _corvex_news_entry
  REGEX "^[0-9]+\\.[0-9]+\\.[0-9]+ \\([0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]\\)$" LIMIT_COUNT 1)
if(NOT _corvex_news_entry MATCHES "^([0-9.]+) \\(([0-9-]+)\\)$" OR NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "NEWS: the newest entry is '${_corvex_news_entry}', the project's version ${PROJECT_VERSION}: "
    "give NEWS an entry '${PROJECT_VERSION} (YYYY-MM-DD)' at the top")
endif()
set(CORVEX_RELEASE_DATE "${CMAKE_MATCH_2}")
