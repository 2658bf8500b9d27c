# Install rules: the framework as a package (component "sdk"), and what the
# release archive and the .deb carry (components "vst3", "tools", "doc").
#
# A plain `cmake --install` installs the bundle, the tool and the documents;
# the sdk component only when named (--component sdk). It installs the public headers (include/corvex), the static
# libraries, the bundle helpers and a package configuration, so that another
# project writes find_package(Corvex CONFIG REQUIRED) and
# corvex_add_vst3_bundle(... LIBRARIES Corvex::module_entry Corvex::framework
# ...) and gets the same bundle as Coilwarm's. Public: the processor
# contract, parameters, buses, events, process context, state helpers,
# product registration, the editor contract and timers, the DSP blocks, and
# the LV2 face (corvex_add_lv2_bundle, src/lv2: a bundle includes
# lv2/bundle.h and lv2/startup.h; the LV2 headers themselves come from the
# system, Debian's lv2-dev). Private: the bridge and the interface layer
# (src/vst3), shipped only as the static libraries the module links.

include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(CORVEX_INSTALL_CMAKEDIR "${CMAKE_INSTALL_LIBDIR}/cmake/Corvex")
set(CORVEX_INSTALL_INCLUDEDIR "${CMAKE_INSTALL_INCLUDEDIR}/corvex")
set(CORVEX_INSTALL_SOURCEDIR "${CMAKE_INSTALL_DATADIR}/corvex/src")

# The framework's targets: what a module links, and everything they need,
# followed through their link libraries (a library added to the bridge later
# joins without an edit here).
function(_corvex_collect_targets out)
  set(found "")
  set(pending ${ARGN})
  while(pending)
    list(POP_FRONT pending t)
    if(NOT TARGET ${t} OR t IN_LIST found)
      continue()
    endif()
    get_target_property(imported ${t} IMPORTED)
    if(imported)
      continue()
    endif()
    list(APPEND found ${t})
    get_target_property(type ${t} TYPE)
    set(deps "")
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(direct ${t} LINK_LIBRARIES)
      if(direct)
        list(APPEND deps ${direct})
      endif()
    endif()
    get_target_property(iface ${t} INTERFACE_LINK_LIBRARIES)
    if(iface)
      list(APPEND deps ${iface})
    endif()
    list(APPEND pending ${deps})
  endwhile()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

set(corvex_sdk_roots corvex_framework corvex_module_entry corvex_moduleinfo)
if(TARGET corvex_lv2)
  # The LV2 face: what corvex_add_lv2_bundle links.
  list(APPEND corvex_sdk_roots corvex_lv2 corvex_lv2_entry)
endif()
_corvex_collect_targets(corvex_sdk_targets ${corvex_sdk_roots})

foreach(t IN LISTS corvex_sdk_targets)
  # Corvex::base, Corvex::bridge, ...: the names without this tree's prefix.
  string(REGEX REPLACE "^corvex_" "" name ${t})
  set_property(TARGET ${t} PROPERTY EXPORT_NAME ${name})
  # Headers come from the source tree here and from include/corvex once
  # installed.
  get_target_property(dirs ${t} INTERFACE_INCLUDE_DIRECTORIES)
  if(dirs)
    set(mapped "")
    foreach(d IN LISTS dirs)
      if(d MATCHES "^\\$<")
        list(APPEND mapped "${d}")
      else()
        list(APPEND mapped "$<BUILD_INTERFACE:${d}>")
      endif()
    endforeach()
    list(APPEND mapped "$<INSTALL_INTERFACE:${CORVEX_INSTALL_INCLUDEDIR}>")
    list(REMOVE_DUPLICATES mapped)
    set_property(TARGET ${t} PROPERTY INTERFACE_INCLUDE_DIRECTORIES "${mapped}")
  endif()
endforeach()

install(TARGETS ${corvex_sdk_targets} EXPORT CorvexTargets
  ARCHIVE DESTINATION "${CMAKE_INSTALL_LIBDIR}" COMPONENT sdk EXCLUDE_FROM_ALL
  OBJECTS DESTINATION "${CMAKE_INSTALL_LIBDIR}/corvex/objects" COMPONENT sdk EXCLUDE_FROM_ALL)
install(EXPORT CorvexTargets NAMESPACE Corvex:: DESTINATION "${CORVEX_INSTALL_CMAKEDIR}" COMPONENT sdk EXCLUDE_FROM_ALL)

# Public headers, keeping their folders (they include one another as
# "framework/param/builder.h" and so on).
install(DIRECTORY "${PROJECT_SOURCE_DIR}/src/" DESTINATION "${CORVEX_INSTALL_INCLUDEDIR}" COMPONENT sdk EXCLUDE_FROM_ALL
  FILES_MATCHING PATTERN "*.h"
  REGEX "/src/vst3/(abi|objects|bridge|component)(/.*)?$" EXCLUDE)

# The bundle helpers, the export maps and the macOS property list, and the
# framework sources each bundle compiles itself. The package configuration
# includes every *Bundle.cmake installed beside it: a format's helper names
# its targets through CORVEX_TARGET_PREFIX and its sources through
# CORVEX_BUNDLE_SOURCE_DIR. The LV2 helper also compiles the Turtle
# writer's main (src/lv2/turtle_main.cc) into each bundle's generator.
set(CORVEX_SDK_BUNDLE_HELPERS Vst3Bundle.cmake Lv2Bundle.cmake)
list(TRANSFORM CORVEX_SDK_BUNDLE_HELPERS PREPEND "${PROJECT_SOURCE_DIR}/cmake/")
install(FILES ${CORVEX_SDK_BUNDLE_HELPERS}
  "${PROJECT_SOURCE_DIR}/cmake/CorvexPreciseMath.cmake"
  "${PROJECT_SOURCE_DIR}/cmake/vst3-exports.map"
  "${PROJECT_SOURCE_DIR}/cmake/vst3-exports-macos.txt"
  "${PROJECT_SOURCE_DIR}/cmake/vst3-exports-windows.def"
  "${PROJECT_SOURCE_DIR}/cmake/Info.plist.in"
  DESTINATION "${CORVEX_INSTALL_CMAKEDIR}" COMPONENT sdk EXCLUDE_FROM_ALL)
install(FILES
  "${PROJECT_SOURCE_DIR}/src/vst3/objects/runtime_release.cc"
  "${PROJECT_SOURCE_DIR}/src/vst3/objects/glibc_compat.cc"
  DESTINATION "${CORVEX_INSTALL_SOURCEDIR}/vst3/objects" COMPONENT sdk EXCLUDE_FROM_ALL)
install(FILES "${PROJECT_SOURCE_DIR}/src/lv2/turtle_main.cc"
  DESTINATION "${CORVEX_INSTALL_SOURCEDIR}/lv2" COMPONENT sdk EXCLUDE_FROM_ALL)

configure_package_config_file("${PROJECT_SOURCE_DIR}/cmake/CorvexConfig.cmake.in"
  "${PROJECT_BINARY_DIR}/CorvexConfig.cmake"
  INSTALL_DESTINATION "${CORVEX_INSTALL_CMAKEDIR}"
  PATH_VARS CORVEX_INSTALL_SOURCEDIR)
write_basic_package_version_file("${PROJECT_BINARY_DIR}/CorvexConfigVersion.cmake"
  VERSION "${PROJECT_VERSION}" COMPATIBILITY SameMajorVersion)
install(FILES "${PROJECT_BINARY_DIR}/CorvexConfig.cmake" "${PROJECT_BINARY_DIR}/CorvexConfigVersion.cmake"
  DESTINATION "${CORVEX_INSTALL_CMAKEDIR}" COMPONENT sdk EXCLUDE_FROM_ALL)
install(FILES "${PROJECT_SOURCE_DIR}/LICENSE" DESTINATION "${CMAKE_INSTALL_DATADIR}/doc/corvex" COMPONENT sdk EXCLUDE_FROM_ALL)

# The guides, the licence and the notices of what the tool carries, for the
# archive and the .deb.
install(FILES "${PROJECT_SOURCE_DIR}/LICENSE" "${PROJECT_SOURCE_DIR}/THIRD-PARTY-NOTICES"
  "${PROJECT_SOURCE_DIR}/docs/user-guide.md" "${PROJECT_SOURCE_DIR}/docs/framework-guide.md"
  DESTINATION "${CMAKE_INSTALL_DATADIR}/doc/coilwarm" COMPONENT doc)
if(EXISTS "${PROJECT_SOURCE_DIR}/docs/figures")
  install(DIRECTORY "${PROJECT_SOURCE_DIR}/docs/figures" DESTINATION "${CMAKE_INSTALL_DATADIR}/doc/coilwarm"
    COMPONENT doc)
endif()
install(FILES "${PROJECT_SOURCE_DIR}/NEWS" DESTINATION "${CMAKE_INSTALL_DATADIR}/doc/coilwarm" COMPONENT doc)

# The tool's manual page, made from its own --help texts (it runs here, so
# not in a cross build), and its bash completion, where bash-completion
# looks under the prefix.
if(TARGET corvex AND NOT CMAKE_CROSSCOMPILING)
  set(CORVEX_MANPAGE "${PROJECT_BINARY_DIR}/man/corvex.1")
  set(_corvex_manpage_script "${PROJECT_SOURCE_DIR}/tools/corvex/share/manpage.sh")
  add_custom_command(OUTPUT "${CORVEX_MANPAGE}" "${CORVEX_MANPAGE}.gz"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${PROJECT_BINARY_DIR}/man"
    COMMAND bash "${_corvex_manpage_script}" $<TARGET_FILE:corvex> "${CORVEX_RELEASE_DATE}" "${CORVEX_MANPAGE}"
    # -n: no name or time in the header, so the bytes depend on the text alone.
    COMMAND gzip -9nkf "${CORVEX_MANPAGE}"
    DEPENDS corvex "${_corvex_manpage_script}"
    COMMENT "corvex(1) from corvex --help"
    VERBATIM)
  add_custom_target(corvex_manpage ALL DEPENDS "${CORVEX_MANPAGE}.gz")
  install(FILES "${CORVEX_MANPAGE}.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1" COMPONENT tools)
endif()
if(TARGET corvex)
  install(FILES "${PROJECT_SOURCE_DIR}/tools/corvex/share/completion.bash"
    DESTINATION "${CMAKE_INSTALL_DATADIR}/bash-completion/completions" RENAME corvex COMPONENT tools)
endif()
