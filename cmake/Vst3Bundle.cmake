# corvex_add_vst3_bundle(<target> NAME <bundle name> [INSTALL] SOURCES ... LIBRARIES ...)
#
# Builds <NAME>.vst3 in the build folder:
#   Linux: <NAME>.vst3/Contents/x86_64-linux/<NAME>.so, exporting exactly
#          GetPluginFactory, ModuleEntry and ModuleExit;
#   Windows: <NAME>.vst3/Contents/x86_64-win/<NAME>.vst3 (the DLL), exporting
#          exactly GetPluginFactory, InitDll and ExitDll, linked -static so
#          it imports only KERNEL32 and the C runtime (msvcrt);
#   macOS: <NAME>.vst3/Contents/MacOS/<NAME> (Mach-O, no extension),
#          Contents/Info.plist, Contents/PkgInfo, exporting GetPluginFactory,
#          bundleEntry and bundleExit;
#   both, for modules on the framework (LIBRARIES holds the module entry,
#          corvex_module_entry here, Corvex::module_entry from the installed
#          package): Contents/Resources/moduleinfo.json, written by
#          <target>_moduleinfo, a program built from the same sources that
#          runs the module's start-up and prints what it registered.
# The C++ runtime is linked statically so the module loads into hosts built
# against another libstdc++ (libc++ builds link it dynamically, as on macOS).
# With CORVEX_GLIBC_SYSROOT the Linux module links against that root's older
# C library, so it loads on systems with that glibc or later. With INSTALL,
# `cmake --install` copies the bundle into CORVEX_VST3_DIR.
#
# The same file serves this tree and the installed package (CorvexConfig.cmake
# sets CORVEX_TARGET_PREFIX and CORVEX_BUNDLE_SOURCE_DIR before including it).

set(_CORVEX_BUNDLE_CMAKE_DIR "${CMAKE_CURRENT_LIST_DIR}")
# The framework's own sources that each bundle compiles (runtime release,
# C library stand-ins), and how its targets are named.
if(NOT DEFINED CORVEX_BUNDLE_SOURCE_DIR)
  set(CORVEX_BUNDLE_SOURCE_DIR "${CMAKE_CURRENT_LIST_DIR}/../src")
endif()
if(NOT DEFINED CORVEX_TARGET_PREFIX)
  set(CORVEX_TARGET_PREFIX "corvex_")
endif()

set(CORVEX_GLIBC_SYSROOT "" CACHE PATH
    "A root with an older glibc's development files (a Debian 11 root, say) that Linux modules link against, so they load on systems with that glibc or later; empty: this machine's")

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
  list(REMOVE_ITEM libraries ${CORVEX_TARGET_PREFIX}module_entry)
  # The program runs here, against this machine's C library.
  list(REMOVE_ITEM sources "${CORVEX_BUNDLE_SOURCE_DIR}/vst3/objects/glibc_compat.cc")
  add_executable(${generator} ${sources})
  if(definitions)
    list(REMOVE_ITEM definitions CORVEX_MACOS_ENTRY=1 CORVEX_WINDOWS_ENTRY=1)
    target_compile_definitions(${generator} PRIVATE ${definitions})
  endif()
  if(includes)
    target_include_directories(${generator} PRIVATE ${includes})
  endif()
  target_link_libraries(${generator} PRIVATE ${libraries} ${CORVEX_TARGET_PREFIX}moduleinfo
    ${CORVEX_TARGET_PREFIX}product ${CORVEX_TARGET_PREFIX}bridge)
  add_dependencies(${target} ${generator})
  set(version "${PROJECT_VERSION}")
  if(version STREQUAL "")
    set(version "0.0.0")
  endif()
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E make_directory "${bundle}/Contents/Resources"
    COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:${generator}> "${name}" "${version}" "${bundle}/Contents/Resources/moduleinfo.json"
    VERBATIM)
endfunction()

# Links the module against CORVEX_GLIBC_SYSROOT's C library instead of this
# machine's. Only the link changes: the code is compiled as always (same
# headers, same instructions), and at run time the module calls the same
# libm functions under the same symbol versions, so its audio is unchanged.
# The static C++ runtime was built against this machine's newer glibc;
# glibc_compat.cc stands in for the few symbols it needs that 2.31 lacks.
function(_corvex_link_old_glibc target)
  set(root "${CORVEX_GLIBC_SYSROOT}")
  set(arch "${CMAKE_LIBRARY_ARCHITECTURE}")
  if(arch STREQUAL "")
    set(arch "${CMAKE_SYSTEM_PROCESSOR}-linux-gnu")
  endif()
  set(libdir "${root}/usr/lib/${arch}")
  if(NOT EXISTS "${libdir}/libc.so")
    message(FATAL_ERROR "CORVEX_GLIBC_SYSROOT: ${libdir}/libc.so not found (a root with libc6-dev, e.g. from scripts/old-glibc-root.sh)")
  endif()
  # The root's folders come before the compiler's own: those lead to this
  # machine's libc. The C++ runtime itself still comes from this compiler.
  target_link_options(${target} PRIVATE "--sysroot=${root}" "-B${libdir}/" "-L${libdir}" -pthread)
  if(EXISTS "${root}/lib/${arch}" AND NOT IS_SYMLINK "${root}/lib")
    target_link_options(${target} PRIVATE "-L${root}/lib/${arch}")
  endif()
  target_sources(${target} PRIVATE "${CORVEX_BUNDLE_SOURCE_DIR}/vst3/objects/glibc_compat.cc")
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
      MACOSX_BUNDLE_INFO_PLIST "${_CORVEX_BUNDLE_CMAKE_DIR}/Info.plist.in"
      MACOSX_BUNDLE_BUNDLE_NAME "${ARG_NAME}"
      MACOSX_BUNDLE_EXECUTABLE_NAME "${ARG_NAME}"
      MACOSX_BUNDLE_GUI_IDENTIFIER "com.quillmere.${ARG_NAME}"
      MACOSX_BUNDLE_SHORT_VERSION_STRING "${PROJECT_VERSION}"
      MACOSX_BUNDLE_BUNDLE_VERSION "${PROJECT_VERSION}")
    target_compile_definitions(${target} PRIVATE CORVEX_MACOS_ENTRY=1)
    target_link_options(${target} PRIVATE
      "LINKER:-exported_symbols_list,${_CORVEX_BUNDLE_CMAKE_DIR}/vst3-exports-macos.txt")
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E echo_append "BNDL????" > "${bundle}/Contents/PkgInfo"
      VERBATIM)
  elseif(WIN32)
    add_library(${target} MODULE ${ARG_SOURCES} "${_CORVEX_BUNDLE_CMAKE_DIR}/vst3-exports-windows.def")
    set_target_properties(${target} PROPERTIES
      PREFIX ""
      OUTPUT_NAME "${ARG_NAME}"
      SUFFIX ".vst3"
      LIBRARY_OUTPUT_DIRECTORY "${bundle}/Contents/x86_64-win")
    # The C++ runtime, libgcc and winpthreads inside the module: a host has
    # none of them.
    target_link_options(${target} PRIVATE -static "LINKER:--no-undefined")
  else()
    add_library(${target} MODULE ${ARG_SOURCES})
    set_target_properties(${target} PROPERTIES
      PREFIX ""
      OUTPUT_NAME "${ARG_NAME}"
      SUFFIX ".so"
      LIBRARY_OUTPUT_DIRECTORY "${bundle}/Contents/x86_64-linux"
      LINK_DEPENDS "${_CORVEX_BUNDLE_CMAKE_DIR}/vst3-exports.map")
    target_link_options(${target} PRIVATE
      "LINKER:--version-script=${_CORVEX_BUNDLE_CMAKE_DIR}/vst3-exports.map")
    if(NOT CORVEX_SANITIZE AND NOT CORVEX_LIBCXX)
      # Sanitizer builds share the test process's runtimes instead (a static
      # libstdc++ allocates its exception pool anew at each load, which the
      # leak checker reports once the module is unloaded).
      target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc
        "LINKER:-z,defs" "LINKER:--as-needed")
      # The module's own runtime gives its emergency pool back at unload.
      target_sources(${target} PRIVATE "${CORVEX_BUNDLE_SOURCE_DIR}/vst3/objects/runtime_release.cc")
      if(CORVEX_GLIBC_SYSROOT)
        _corvex_link_old_glibc(${target})
      endif()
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
  list(FIND ARG_LIBRARIES ${CORVEX_TARGET_PREFIX}module_entry on_framework)
  if(on_framework GREATER -1)
    cmake_language(EVAL CODE
      "cmake_language(DEFER CALL _corvex_add_moduleinfo [[${target}]] [[${ARG_NAME}]] [[${bundle}]])")
  endif()

  if(ARG_INSTALL)
    if(APPLE)
      install(TARGETS ${target} LIBRARY DESTINATION "${CORVEX_VST3_DIR}" BUNDLE DESTINATION "${CORVEX_VST3_DIR}"
        COMPONENT vst3)
    elseif(WIN32)
      install(TARGETS ${target} LIBRARY DESTINATION "${CORVEX_VST3_DIR}/${ARG_NAME}.vst3/Contents/x86_64-win"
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
