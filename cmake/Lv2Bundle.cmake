# corvex_add_lv2_bundle(<target> NAME <bundle name> [INSTALL] SOURCES ... LIBRARIES ...)
#
# Builds lv2/<NAME>.lv2 in the build folder: <NAME>.so, exporting only
# lv2_descriptor, and its Turtle (manifest.ttl, one description per class,
# presets.ttl when a class has several factory programs), written by
# <target>_turtle, a program built from the same sources that runs the
# module's start-up and describes what it registered. SOURCES define the
# product's start-up routine and corvexLv2Bundle() (src/lv2/bundle.h).
# The C++ runtime is linked statically and CORVEX_GLIBC_SYSROOT applies, as
# for the VST 3 module. With
# INSTALL, `cmake --install` copies the bundle into CORVEX_LV2_DIR.
#
# Needs the LV2 headers (Debian: lv2-dev); without them CORVEX_LV2 is OFF
# and the function makes nothing.
#
# The same file serves this tree and the installed package (CorvexConfig.cmake
# sets CORVEX_TARGET_PREFIX and CORVEX_BUNDLE_SOURCE_DIR before including it),
# as Vst3Bundle.cmake does.

if(NOT DEFINED CORVEX_BUNDLE_SOURCE_DIR)
  set(CORVEX_BUNDLE_SOURCE_DIR "${CMAKE_CURRENT_LIST_DIR}/../src")
endif()
if(NOT DEFINED CORVEX_TARGET_PREFIX)
  set(CORVEX_TARGET_PREFIX "corvex_")
endif()

find_path(CORVEX_LV2_INCLUDE lv2/core/lv2.h)
if(CORVEX_LV2_INCLUDE AND NOT APPLE AND NOT WIN32)
  set(_corvex_lv2_default ON)
else()
  set(_corvex_lv2_default OFF)
endif()
option(CORVEX_LV2 "Build the LV2 bundles (needs the LV2 headers)" ${_corvex_lv2_default})
if(CORVEX_LV2 AND NOT CORVEX_LV2_INCLUDE)
  message(FATAL_ERROR "CORVEX_LV2 is ON but lv2/core/lv2.h was not found (Debian: lv2-dev)")
endif()
set(CORVEX_LV2_DIR "lib/lv2" CACHE PATH
    "Where `cmake --install` puts LV2 bundles (relative paths are under the prefix; per user: ~/.lv2)")

set(_corvex_lv2_exports "${CMAKE_BINARY_DIR}/lv2-exports.map")
file(WRITE "${_corvex_lv2_exports}" "{\n  global: lv2_descriptor;\n  local: *;\n};\n")

# The Turtle generator: the bundle's own sources, definitions and libraries
# (without the exported entry) plus a main that writes the Turtle.
function(_corvex_add_lv2_turtle target name bundle)
  set(generator ${target}_turtle)
  get_target_property(sources ${target} SOURCES)
  # The program runs here, with this machine's runtimes and C library.
  list(FILTER sources EXCLUDE REGEX "(runtime_release|glibc_compat)\\.cc$")
  get_target_property(definitions ${target} COMPILE_DEFINITIONS)
  get_target_property(includes ${target} INCLUDE_DIRECTORIES)
  get_target_property(libraries ${target} LINK_LIBRARIES)
  list(REMOVE_ITEM libraries ${CORVEX_TARGET_PREFIX}lv2_entry)
  add_executable(${generator} ${CORVEX_BUNDLE_SOURCE_DIR}/lv2/turtle_main.cc ${sources})
  if(definitions)
    target_compile_definitions(${generator} PRIVATE ${definitions})
  endif()
  if(includes)
    target_include_directories(${generator} PRIVATE ${includes})
  endif()
  target_link_libraries(${generator} PRIVATE ${libraries} ${CORVEX_TARGET_PREFIX}lv2)
  add_dependencies(${target} ${generator})
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND $<TARGET_FILE:${generator}> "${bundle}" "${name}.so" "${PROJECT_VERSION}"
    VERBATIM)
endfunction()

function(corvex_add_lv2_bundle target)
  if(NOT CORVEX_LV2)
    return()
  endif()
  cmake_parse_arguments(ARG "INSTALL" "NAME" "SOURCES;LIBRARIES" ${ARGN})
  if(CORVEX_TARGET_PREFIX STREQUAL "Corvex::" AND NOT TARGET Corvex::lv2)
    message(FATAL_ERROR "corvex_add_lv2_bundle: this Corvex package was built without the LV2 face (CORVEX_LV2)")
  endif()
  # One folder for every LV2 bundle of the build, so that LV2_PATH can name it.
  set(bundle "${CMAKE_BINARY_DIR}/lv2/${ARG_NAME}.lv2")
  add_library(${target} MODULE ${ARG_SOURCES})
  set_target_properties(${target} PROPERTIES
    PREFIX ""
    OUTPUT_NAME "${ARG_NAME}"
    SUFFIX ".so"
    LIBRARY_OUTPUT_DIRECTORY "${bundle}"
    LINK_DEPENDS "${_corvex_lv2_exports}")
  target_link_options(${target} PRIVATE "LINKER:--version-script=${_corvex_lv2_exports}")
  if(NOT CORVEX_SANITIZE AND NOT CORVEX_LIBCXX)
    # As for the VST 3 module: sanitizer builds share the host's runtimes.
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc "LINKER:-z,defs" "LINKER:--as-needed")
    target_sources(${target} PRIVATE "${CORVEX_BUNDLE_SOURCE_DIR}/vst3/objects/runtime_release.cc")
    if(CORVEX_GLIBC_SYSROOT)
      _corvex_link_old_glibc(${target})  # as the VST 3 module (Vst3Bundle.cmake)
    endif()
  elseif(CORVEX_LIBCXX)
    target_link_options(${target} PRIVATE "LINKER:-z,defs")
  endif()
  target_link_libraries(${target} PRIVATE ${CORVEX_TARGET_PREFIX}lv2_entry ${CORVEX_TARGET_PREFIX}lv2 ${ARG_LIBRARIES})
  set_property(TARGET ${target} PROPERTY CORVEX_BUNDLE_DIR "${bundle}")
  cmake_language(EVAL CODE
    "cmake_language(DEFER CALL _corvex_add_lv2_turtle [[${target}]] [[${ARG_NAME}]] [[${bundle}]])")

  if(ARG_INSTALL)
    install(TARGETS ${target} LIBRARY DESTINATION "${CORVEX_LV2_DIR}/${ARG_NAME}.lv2" COMPONENT lv2)
    install(DIRECTORY "${bundle}/" DESTINATION "${CORVEX_LV2_DIR}/${ARG_NAME}.lv2" COMPONENT lv2
      FILES_MATCHING PATTERN "*.ttl")
  endif()
endfunction()
