# corvex_add_vst3_bundle(<target> NAME <bundle name> [INSTALL] SOURCES ... LIBRARIES ...)
#
# Builds <NAME>.vst3 in the build folder:
#   Linux: <NAME>.vst3/Contents/x86_64-linux/<NAME>.so, exporting exactly
#          GetPluginFactory, ModuleEntry and ModuleExit;
#   macOS: <NAME>.vst3/Contents/MacOS/<NAME> (Mach-O, no extension),
#          Contents/Info.plist, Contents/PkgInfo, exporting GetPluginFactory,
#          bundleEntry and bundleExit.
# The C++ runtime is linked statically so the module loads into hosts built
# against another libstdc++ (libc++ builds link it dynamically, as on macOS). With INSTALL, `cmake --install` copies the bundle
# into CORVEX_VST3_DIR.

if(APPLE)
  set(_corvex_vst3_default "Library/Audio/Plug-Ins/VST3")
else()
  set(_corvex_vst3_default "lib/vst3")
endif()
set(CORVEX_VST3_DIR "${_corvex_vst3_default}" CACHE PATH
    "Where `cmake --install` puts VST 3 bundles (relative paths are under the prefix)")

function(corvex_add_vst3_bundle target)
  cmake_parse_arguments(ARG "INSTALL" "NAME" "SOURCES;LIBRARIES" ${ARGN})
  set(bundle "${CMAKE_BINARY_DIR}/${ARG_NAME}.vst3")
  if(APPLE)
    add_library(${target} MODULE ${ARG_SOURCES})
    set_target_properties(${target} PROPERTIES
      BUNDLE TRUE
      BUNDLE_EXTENSION vst3
      OUTPUT_NAME "${ARG_NAME}"
      LIBRARY_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}"
      MACOSX_BUNDLE_INFO_PLIST "${CMAKE_SOURCE_DIR}/cmake/Info.plist.in"
      MACOSX_BUNDLE_BUNDLE_NAME "${ARG_NAME}"
      MACOSX_BUNDLE_EXECUTABLE_NAME "${ARG_NAME}"
      MACOSX_BUNDLE_GUI_IDENTIFIER "com.quillmere.${ARG_NAME}"
      MACOSX_BUNDLE_SHORT_VERSION_STRING "${PROJECT_VERSION}"
      MACOSX_BUNDLE_BUNDLE_VERSION "${PROJECT_VERSION}")
    target_compile_definitions(${target} PRIVATE CORVEX_MACOS_ENTRY=1)
    target_link_options(${target} PRIVATE
      "LINKER:-exported_symbols_list,${CMAKE_SOURCE_DIR}/cmake/vst3-exports-macos.txt")
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E echo_append "BNDL????" > "${bundle}/Contents/PkgInfo"
      VERBATIM)
  else()
    add_library(${target} MODULE ${ARG_SOURCES})
    set_target_properties(${target} PROPERTIES
      PREFIX ""
      OUTPUT_NAME "${ARG_NAME}"
      SUFFIX ".so"
      LIBRARY_OUTPUT_DIRECTORY "${bundle}/Contents/x86_64-linux"
      LINK_DEPENDS "${CMAKE_SOURCE_DIR}/cmake/vst3-exports.map")
    target_link_options(${target} PRIVATE
      "LINKER:--version-script=${CMAKE_SOURCE_DIR}/cmake/vst3-exports.map")
    if(NOT CORVEX_SANITIZE AND NOT CORVEX_LIBCXX)
      # Sanitizer builds share the test process's runtimes instead (a static
      # libstdc++ allocates its exception pool anew at each load, which the
      # leak checker reports once the module is unloaded).
      target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc
        "LINKER:-z,defs" "LINKER:--as-needed")
      # The module's own runtime gives its emergency pool back at unload.
      target_sources(${target} PRIVATE "${PROJECT_SOURCE_DIR}/src/plugin/abi/runtime_release.cc")
    elseif(CORVEX_LIBCXX)
      # libc++ stands in for the macOS system library, which a module links
      # dynamically too.
      target_link_options(${target} PRIVATE "LINKER:-z,defs")
    endif()
  endif()
  target_link_libraries(${target} PRIVATE ${ARG_LIBRARIES})
  set_property(TARGET ${target} PROPERTY CORVEX_BUNDLE_DIR "${bundle}")

  if(ARG_INSTALL)
    if(APPLE)
      install(TARGETS ${target} LIBRARY DESTINATION "${CORVEX_VST3_DIR}" BUNDLE DESTINATION "${CORVEX_VST3_DIR}"
        COMPONENT vst3)
    else()
      install(TARGETS ${target} LIBRARY DESTINATION "${CORVEX_VST3_DIR}/${ARG_NAME}.vst3/Contents/x86_64-linux"
        COMPONENT vst3)
    endif()
  endif()
endfunction()
