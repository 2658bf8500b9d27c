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
# product registration, the editor contract and timers, the DSP blocks.
# Private: the bridge and the interface layer (src/vst3),
# shipped only as the static libraries the module links.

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

_corvex_collect_targets(corvex_sdk_targets corvex_framework corvex_module_entry corvex_moduleinfo)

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
  REGEX "/src/lv2(/.*)?$" EXCLUDE
  REGEX "/src/vst3/(abi|objects|bridge|component)(/.*)?$" EXCLUDE)

# The bundle helpers, the export maps and the macOS property list, and the
# framework sources each bundle compiles itself. The package configuration
# includes every *Bundle.cmake installed beside it: a format's helper joins
# this list once it names its targets through CORVEX_TARGET_PREFIX and its
# sources through CORVEX_BUNDLE_SOURCE_DIR, as Vst3Bundle.cmake does (the LV2
# helper does not yet, so the package offers VST 3 bundles only).
set(CORVEX_SDK_BUNDLE_HELPERS Vst3Bundle.cmake)
list(TRANSFORM CORVEX_SDK_BUNDLE_HELPERS PREPEND "${PROJECT_SOURCE_DIR}/cmake/")
install(FILES ${CORVEX_SDK_BUNDLE_HELPERS}
  "${PROJECT_SOURCE_DIR}/cmake/CorvexPreciseMath.cmake"
  "${PROJECT_SOURCE_DIR}/cmake/vst3-exports.map"
  "${PROJECT_SOURCE_DIR}/cmake/vst3-exports-macos.txt"
  "${PROJECT_SOURCE_DIR}/cmake/Info.plist.in"
  DESTINATION "${CORVEX_INSTALL_CMAKEDIR}" COMPONENT sdk EXCLUDE_FROM_ALL)
install(FILES
  "${PROJECT_SOURCE_DIR}/src/vst3/objects/runtime_release.cc"
  "${PROJECT_SOURCE_DIR}/src/vst3/objects/glibc_compat.cc"
  DESTINATION "${CORVEX_INSTALL_SOURCEDIR}/vst3/objects" COMPONENT sdk EXCLUDE_FROM_ALL)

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
