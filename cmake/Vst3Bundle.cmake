# corvex_add_vst3_bundle(<target> NAME <bundle name> [INSTALL] SOURCES ... LIBRARIES ...)
#
# Builds <NAME>.vst3 in the build folder:
#   Linux: <NAME>.vst3/Contents/x86_64-linux/<NAME>.so, exporting exactly
#          GetPluginFactory, ModuleEntry and ModuleExit;
#   macOS: <NAME>.vst3/Contents/MacOS/<NAME> (Mach-O, no extension),
#          Contents/Info.plist, Contents/PkgInfo, exporting GetPluginFactory,
#          bundleEntry and bundleExit;
#   both, for modules on the framework (LIBRARIES holds corvex_module_entry):
#          Contents/Resources/moduleinfo.json, written by <target>_moduleinfo,
#          a program built from the same sources that runs the module's
#          start-up and prints what it registered.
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

# The program that writes <bundle>/Contents/Resources/moduleinfo.json: the
# bundle's own sources, definitions and libraries (without the entry points)
# plus a main that runs the module's start-up and prints what it registered.
function(_corvex_add_moduleinfo target name bundle)
  set(generator ${target}_moduleinfo)
  get_target_property(sources ${target} SOURCES)
  get_target_property(definitions ${target} COMPILE_DEFINITIONS)
  get_target_property(includes ${target} INCLUDE_DIRECTORIES)
  get_target_property(libraries ${target} LINK_LIBRARIES)
  list(REMOVE_ITEM libraries corvex_module_entry)
  add_executable(${generator} ${CMAKE_SOURCE_DIR}/src/product/moduleinfo_main.cc
    ${CMAKE_SOURCE_DIR}/src/product/moduleinfo.cc ${sources})
  if(definitions)
    list(REMOVE_ITEM definitions CORVEX_MACOS_ENTRY=1)
    target_compile_definitions(${generator} PRIVATE ${definitions})
  endif()
  if(includes)
    target_include_directories(${generator} PRIVATE ${includes})
  endif()
  target_link_libraries(${generator} PRIVATE ${libraries} corvex_product corvex_bridge)
  add_dependencies(${target} ${generator})
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E make_directory "${bundle}/Contents/Resources"
    COMMAND $<TARGET_FILE:${generator}> "${name}" "${PROJECT_VERSION}" "${bundle}/Contents/Resources/moduleinfo.json"
    VERBATIM)
endfunction()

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

  # Modules on the framework (those with its entry points) get moduleinfo.json.
  # The generator is made at the end of the folder, when the bundle target
  # has all its sources, definitions and include folders.
  list(FIND ARG_LIBRARIES corvex_module_entry on_framework)
  if(on_framework GREATER -1)
    cmake_language(EVAL CODE
      "cmake_language(DEFER CALL _corvex_add_moduleinfo [[${target}]] [[${ARG_NAME}]] [[${bundle}]])")
  endif()

  if(ARG_INSTALL)
    if(APPLE)
      install(TARGETS ${target} LIBRARY DESTINATION "${CORVEX_VST3_DIR}" BUNDLE DESTINATION "${CORVEX_VST3_DIR}"
        COMPONENT vst3)
    else()
      install(TARGETS ${target} LIBRARY DESTINATION "${CORVEX_VST3_DIR}/${ARG_NAME}.vst3/Contents/x86_64-linux"
        COMPONENT vst3)
    endif()
    if(on_framework GREATER -1)
      install(FILES "${bundle}/Contents/Resources/moduleinfo.json"
        DESTINATION "${CORVEX_VST3_DIR}/${ARG_NAME}.vst3/Contents/Resources" COMPONENT vst3)
    endif()
  endif()
endfunction()
