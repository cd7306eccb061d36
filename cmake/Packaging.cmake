# What `cmake --install` puts in place and `cpack -G DEB` ships, in four install components:
#   runtime  the shared libraries (component, flat library, audio back end)    -> libsondrel3d0
#   dev      headers, link names, the CMake packages and pkg-config files     -> libsondrel3d-dev
#   tools    the three demos, the picture tool, desktop entries, icon, manual -> sondrel3d-tools
#   python   the Python package sondrel3d                                     -> python3-sondrel3d
# The demos install themselves (demos/*/CMakeLists.txt) into the component the top CMakeLists.txt
# names for that folder.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(SONDREL_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Sondrel3D)
set(SONDREL_INCLUDE_DIR ${CMAKE_INSTALL_INCLUDEDIR}/Sondrel3D)
set(SONDREL_PACKAGING_DIR ${CMAKE_SOURCE_DIR}/packaging)
# Debian wants shared libraries readable, not executable.
set(SONDREL_LIBRARY_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

# ---- the component for C++ hosts --------------------------------------------------------------
# The objects the demos, the flat library and the tests link, as one shared library exporting only
# the public classes (cmake/Sondrel3DComponent.map); the tests keep linking the objects, so they
# still reach the internals.
add_library(Sondrel3DComponentShared SHARED $<TARGET_OBJECTS:Sondrel3DComponent>)
set_target_properties(Sondrel3DComponentShared PROPERTIES AUTOMOC OFF AUTORCC OFF LINKER_LANGUAGE CXX
  OUTPUT_NAME Sondrel3DComponent EXPORT_NAME Component
  VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR}
  LINK_DEPENDS ${CMAKE_SOURCE_DIR}/cmake/Sondrel3DComponent.map)
target_link_libraries(Sondrel3DComponentShared
  PUBLIC Qt6::Core Qt6::Gui Qt6::Widgets
  PRIVATE Threads::Threads OpenGL::OpenGL OpenGL::EGL X11::X11 X11::xcb X11::X11_xcb)
target_include_directories(Sondrel3DComponentShared INTERFACE
  $<BUILD_INTERFACE:${CMAKE_SOURCE_DIR}>
  $<INSTALL_INTERFACE:${SONDREL_INCLUDE_DIR}> $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
target_link_options(Sondrel3DComponentShared PRIVATE -Wl,--no-undefined
  -Wl,--version-script=${CMAKE_SOURCE_DIR}/cmake/Sondrel3DComponent.map)

# The headers a host includes: TSondrel3D and the types its members name, no more.
set(SONDREL_COMPONENT_HEADERS Sondrel3D.h SondrelEvents.h SondrelGraphItems.h SondrelItemSettings.h
  SondrelItems.h SondrelMarkers.h SondrelMessages.h SondrelTypes.h SonogramViewSettings.h DefaultInitAllocator.h)
list(TRANSFORM SONDREL_COMPONENT_HEADERS PREPEND ${CMAKE_SOURCE_DIR}/component/)
install(FILES ${SONDREL_COMPONENT_HEADERS} DESTINATION ${SONDREL_INCLUDE_DIR}/component COMPONENT dev)

# ---- the audio back end, with a version of its own interface ----------------------------------
set_target_properties(Sondrel3DAudio PROPERTIES EXPORT_NAME Audio
  VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR} PUBLIC_HEADER ${CMAKE_SOURCE_DIR}/audio/Sondrel3DAudio.h)

install(TARGETS Sondrel3DComponentShared Sondrel3DAudio EXPORT Sondrel3DTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT dev
    PERMISSIONS ${SONDREL_LIBRARY_PERMISSIONS}
  PUBLIC_HEADER DESTINATION ${SONDREL_INCLUDE_DIR} COMPONENT dev)

# ---- the flat library, also as its own package Sondrel3DLibrary (Sondrel3D::Sondrel3DLibrary) --
set_target_properties(Sondrel3DLibrary PROPERTIES PUBLIC_HEADER ${CMAKE_SOURCE_DIR}/library/Sondrel3DLibraryDefs.h)
install(TARGETS Sondrel3DLibrary EXPORT Sondrel3DLibraryTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT dev
    PERMISSIONS ${SONDREL_LIBRARY_PERMISSIONS}
  PUBLIC_HEADER DESTINATION ${SONDREL_INCLUDE_DIR} COMPONENT dev)
install(EXPORT Sondrel3DLibraryTargets NAMESPACE Sondrel3D::
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Sondrel3DLibrary COMPONENT dev)
configure_package_config_file(${CMAKE_SOURCE_DIR}/library/Sondrel3DLibraryConfig.cmake.in
  ${CMAKE_BINARY_DIR}/packaging/Sondrel3DLibraryConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Sondrel3DLibrary)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/packaging/Sondrel3DLibraryConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/packaging/Sondrel3DLibraryConfig.cmake
  ${CMAKE_BINARY_DIR}/packaging/Sondrel3DLibraryConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Sondrel3DLibrary COMPONENT dev)

# ---- the package Sondrel3D: Sondrel3D::Component, ::Library, ::Audio ----------------------------
install(EXPORT Sondrel3DTargets NAMESPACE Sondrel3D:: DESTINATION ${SONDREL_CMAKE_DIR} COMPONENT dev)
configure_package_config_file(${SONDREL_PACKAGING_DIR}/Sondrel3DConfig.cmake.in
  ${CMAKE_BINARY_DIR}/packaging/Sondrel3DConfig.cmake INSTALL_DESTINATION ${SONDREL_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/packaging/Sondrel3DConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/packaging/Sondrel3DConfig.cmake
  ${CMAKE_BINARY_DIR}/packaging/Sondrel3DConfigVersion.cmake DESTINATION ${SONDREL_CMAKE_DIR} COMPONENT dev)

# ---- pkg-config -------------------------------------------------------------------------------
# Relocatable: the prefix is found from the file's own folder (lib/pkgconfig or lib/<multiarch>/pkgconfig).
file(RELATIVE_PATH SONDREL_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" SONDREL_PC_TO_PREFIX "${SONDREL_PC_TO_PREFIX}")
foreach(pc Sondrel3DLibrary Sondrel3DComponent Sondrel3DAudio)
  configure_file(${SONDREL_PACKAGING_DIR}/${pc}.pc.in ${CMAKE_BINARY_DIR}/packaging/${pc}.pc @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/packaging/${pc}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)
endforeach()

# ---- tools: the picture tool, its manual page, the demos' icon ---------------------------------
install(TARGETS sondrel3d-snapshot RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)
# Debian ships manual pages compressed, reproducibly (no name or time stamp in the gzip header).
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/packaging/sondrel3d-snapshot.1.gz
  COMMAND gzip -9n -c ${SONDREL_PACKAGING_DIR}/sondrel3d-snapshot.1 > ${CMAKE_BINARY_DIR}/packaging/sondrel3d-snapshot.1.gz
  DEPENDS ${SONDREL_PACKAGING_DIR}/sondrel3d-snapshot.1 VERBATIM)
install(FILES ${CMAKE_BINARY_DIR}/packaging/sondrel3d-snapshot.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tools)
install(FILES ${SONDREL_PACKAGING_DIR}/sondrel3d.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
  COMPONENT tools)

# ---- python -----------------------------------------------------------------------------------
# The pure-Python package where Debian's python3 finds it; pip installs the same from python/.
set(SONDREL_PYTHON_DIR lib/python3/dist-packages CACHE STRING "Where the Python package sondrel3d is installed")
install(DIRECTORY ${CMAKE_SOURCE_DIR}/python/sondrel3d DESTINATION ${SONDREL_PYTHON_DIR} COMPONENT python
  FILES_MATCHING PATTERN "*.py" PATTERN "py.typed" PATTERN "__pycache__" EXCLUDE)

# ---- Debian packages --------------------------------------------------------------------------
set(SONDREL_DEB_RUNTIME libsondrel3d${PROJECT_VERSION_MAJOR})
set(SONDREL_DEB_DEV libsondrel3d-dev)
set(SONDREL_DEB_TOOLS sondrel3d-tools)
set(SONDREL_DEB_PYTHON python3-sondrel3d)
set(SONDREL_DEB_VERSION ${PROJECT_VERSION})

# Each package carries its copyright and a compressed changelog under /usr/share/doc/PACKAGE.
string(TIMESTAMP SONDREL_DEB_DATE "%a, %d %b %Y 00:00:00 +0000" UTC)
set(SONDREL_DEB_MAINTAINER "Sondrel3D developers <sondrel3d-developers@users.noreply.github.com>")
set(changelogs)
foreach(component runtime dev tools python)
  string(TOUPPER ${component} upper)
  set(package ${SONDREL_DEB_${upper}})
  configure_file(${SONDREL_PACKAGING_DIR}/changelog.in ${CMAKE_BINARY_DIR}/packaging/${package}/changelog @ONLY)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/packaging/${package}/changelog.gz
    COMMAND gzip -9n -f -k ${CMAKE_BINARY_DIR}/packaging/${package}/changelog
    DEPENDS ${CMAKE_BINARY_DIR}/packaging/${package}/changelog VERBATIM)
  list(APPEND changelogs ${CMAKE_BINARY_DIR}/packaging/${package}/changelog.gz)
  install(FILES ${SONDREL_PACKAGING_DIR}/copyright ${CMAKE_BINARY_DIR}/packaging/${package}/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
endforeach()
add_custom_target(Sondrel3DPackagingFiles ALL DEPENDS ${changelogs} ${CMAKE_BINARY_DIR}/packaging/sondrel3d-snapshot.1.gz)

set(CPACK_PACKAGE_NAME sondrel3d)
set(CPACK_PACKAGE_VENDOR "Sondrel3D developers")
set(CPACK_PACKAGE_CONTACT "${SONDREL_DEB_MAINTAINER}")
set(CPACK_PACKAGE_VERSION ${SONDREL_DEB_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "GPU-drawn display of audio waveforms and sonograms")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_COMPONENTS_ALL runtime dev tools python)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://github.com/sondrel3d/sondrel3d-linux")
# Dependencies on other packages' libraries: read from the binaries by dpkg-shlibdeps. Our own
# libraries, which the tools link, are found in the runtime package's staging folder.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS
  ${CMAKE_BINARY_DIR}/_CPack_Packages/Linux/DEB/${CPACK_PACKAGE_NAME}-${SONDREL_DEB_VERSION}-Linux/runtime/usr/${CMAKE_INSTALL_LIBDIR})
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME ${SONDREL_DEB_RUNTIME})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
# The libraries' links are made by the trigger, not by the maintainer scripts.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${SONDREL_PACKAGING_DIR}/triggers)
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION "Sondrel3D shared libraries
 The display control for Qt 6 hosts (libSondrel3DComponent), the display
 with a plain C interface for hosts in any language (libSondrel3DLibrary)
 and the audio back end (libSondrel3DAudio): GPU-drawn waveforms and
 sonograms with animated zoom, scrolling, selection and markers.")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME ${SONDREL_DEB_DEV})
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "${SONDREL_DEB_RUNTIME} (= ${SONDREL_DEB_VERSION}), qt6-base-dev")
set(CPACK_COMPONENT_DEV_DESCRIPTION "Sondrel3D development files
 Headers, the CMake package Sondrel3D (Sondrel3D::Component,
 Sondrel3D::Library, Sondrel3D::Audio) and pkg-config files for building
 hosts of the Sondrel3D display.")

set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME ${SONDREL_DEB_TOOLS})
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION sound)
# The tools link the audio back end of the runtime package, which dpkg-shlibdeps cannot map to a
# package before that package exists.
set(CPACK_DEBIAN_TOOLS_PACKAGE_DEPENDS "${SONDREL_DEB_RUNTIME} (= ${SONDREL_DEB_VERSION})")
set(CPACK_COMPONENT_TOOLS_DESCRIPTION "Sondrel3D demos and picture tool
 Tovrin (waveform and playback of an audio file), Sonogram (its spectrum
 over time), Detailed (synthetic data sets) and sondrel3d-snapshot, which
 draws pictures without a display.")

set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME ${SONDREL_DEB_PYTHON})
set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
set(CPACK_DEBIAN_PYTHON_PACKAGE_ARCHITECTURE all)
set(CPACK_DEBIAN_PYTHON_PACKAGE_CONTROL_EXTRA ${SONDREL_PACKAGING_DIR}/python3-sondrel3d/prerm)
set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS "python3, ${SONDREL_DEB_RUNTIME} (>= ${SONDREL_DEB_VERSION})")
set(CPACK_COMPONENT_PYTHON_DESCRIPTION "Python 3 binding of the Sondrel3D display
 The module sondrel3d: the Sondrel3D display in a window of a Python
 program (Tk, GTK on X11, ...) through the library's plain C interface,
 with typed records and callbacks.")

include(CPack)
