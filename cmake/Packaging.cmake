# What `cmake --install` puts in place and `cpack -G DEB` ships, in four install components:
#   runtime  the shared libraries (component, flat library, audio back end)    -> libsondrel3d<soversion>
#   dev      headers, link names, the CMake packages and pkg-config files     -> libsondrel3d-dev
#   tools    the three demos, the picture tool, desktop entries, icon, manual -> sondrel3d-tools
#   python   the Python package sondrel3d                                     -> python3-sondrel3d
#   qml      the QML module Sondrel3D (quick/CMakeLists.txt installs it)      -> qml6-module-sondrel3d
# Included by the top CMakeLists.txt when SONDREL_INSTALL is on (the default for this tree's own
# build; a host that builds the tree inside its own asks for it).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(SONDREL_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Sondrel3D)
set(SONDREL_INCLUDE_DIR ${CMAKE_INSTALL_INCLUDEDIR}/Sondrel3D)
set(SONDREL_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
# Debian wants shared libraries readable, not executable.
set(SONDREL_LIBRARY_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

# The libraries themselves are made by cmake/SharedLibraries.cmake.
install(FILES ${SONDREL_COMPONENT_HEADERS} DESTINATION ${SONDREL_INCLUDE_DIR}/component COMPONENT dev)
install(FILES ${PROJECT_SOURCE_DIR}/live/SondrelLive.h DESTINATION ${SONDREL_INCLUDE_DIR}/live COMPONENT dev)
install(FILES ${SONDREL_ANALYSIS_HEADERS} DESTINATION ${SONDREL_INCLUDE_DIR}/analysis COMPONENT dev)

install(TARGETS Sondrel3DComponentShared Sondrel3DAudio EXPORT Sondrel3DTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT dev
    PERMISSIONS ${SONDREL_LIBRARY_PERMISSIONS}
  PUBLIC_HEADER DESTINATION ${SONDREL_INCLUDE_DIR} COMPONENT dev)

# ---- the flat library, also as its own package Sondrel3DLibrary (Sondrel3D::Sondrel3DLibrary) --
install(TARGETS Sondrel3DLibrary EXPORT Sondrel3DLibraryTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT dev
    PERMISSIONS ${SONDREL_LIBRARY_PERMISSIONS}
  PUBLIC_HEADER DESTINATION ${SONDREL_INCLUDE_DIR} COMPONENT dev)
install(EXPORT Sondrel3DLibraryTargets NAMESPACE Sondrel3D::
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Sondrel3DLibrary COMPONENT dev)
configure_package_config_file(${PROJECT_SOURCE_DIR}/library/Sondrel3DLibraryConfig.cmake.in
  ${PROJECT_BINARY_DIR}/packaging/Sondrel3DLibraryConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Sondrel3DLibrary)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/packaging/Sondrel3DLibraryConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/packaging/Sondrel3DLibraryConfig.cmake
  ${PROJECT_BINARY_DIR}/packaging/Sondrel3DLibraryConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Sondrel3DLibrary COMPONENT dev)

# ---- the package Sondrel3D: Sondrel3D::Component, ::Library, ::Audio ----------------------------
install(EXPORT Sondrel3DTargets NAMESPACE Sondrel3D:: DESTINATION ${SONDREL_CMAKE_DIR} COMPONENT dev)
configure_package_config_file(${SONDREL_PACKAGING_DIR}/Sondrel3DConfig.cmake.in
  ${PROJECT_BINARY_DIR}/packaging/Sondrel3DConfig.cmake INSTALL_DESTINATION ${SONDREL_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/packaging/Sondrel3DConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/packaging/Sondrel3DConfig.cmake
  ${PROJECT_BINARY_DIR}/packaging/Sondrel3DConfigVersion.cmake DESTINATION ${SONDREL_CMAKE_DIR} COMPONENT dev)

# ---- pkg-config -------------------------------------------------------------------------------
# Relocatable: the prefix is found from the file's own folder (lib/pkgconfig or lib/<multiarch>/pkgconfig).
file(RELATIVE_PATH SONDREL_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" SONDREL_PC_TO_PREFIX "${SONDREL_PC_TO_PREFIX}")
foreach(pc Sondrel3DLibrary Sondrel3DComponent Sondrel3DAudio)
  configure_file(${SONDREL_PACKAGING_DIR}/${pc}.pc.in ${PROJECT_BINARY_DIR}/packaging/${pc}.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/packaging/${pc}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)
endforeach()

# ---- tools: the demos, the picture tool, their manual pages and menu entries, the demos' icon ------
# Installed under names of their own in the shared bin folder; the build tree keeps the short ones.
# Debian ships manual pages compressed, reproducibly (no name or time stamp in the gzip header).
set(manual_pages)
foreach(tool Tovrin:sondrel3d-tovrin Sonogram:sondrel3d-sonogram Detailed:sondrel3d-detailed
             sondrel3d-snapshot:sondrel3d-snapshot)
  string(REPLACE ":" ";" tool ${tool})
  list(GET tool 0 target)
  list(GET tool 1 name)
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)
  if(NOT target STREQUAL name)
    # install(TARGETS) cannot rename; it does drop the build tree's RUNPATH, which a copy would keep.
    install(CODE "file(RENAME \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${target}\"
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${name}\")" COMPONENT tools)
  endif()
  configure_file(${SONDREL_PACKAGING_DIR}/${name}.1 ${PROJECT_BINARY_DIR}/packaging/${name}.1 @ONLY)
  add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/packaging/${name}.1.gz
    COMMAND gzip -9n -c ${PROJECT_BINARY_DIR}/packaging/${name}.1 > ${PROJECT_BINARY_DIR}/packaging/${name}.1.gz
    DEPENDS ${PROJECT_BINARY_DIR}/packaging/${name}.1 VERBATIM)
  list(APPEND manual_pages ${PROJECT_BINARY_DIR}/packaging/${name}.1.gz)
endforeach()
install(FILES ${manual_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tools)
install(FILES ${PROJECT_SOURCE_DIR}/demos/tovrin/io.github.sondrel3d.Tovrin.desktop
  ${PROJECT_SOURCE_DIR}/demos/sonogram/io.github.sondrel3d.Sonogram.desktop
  ${PROJECT_SOURCE_DIR}/demos/detailed/io.github.sondrel3d.Detailed.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT tools)
install(FILES ${SONDREL_PACKAGING_DIR}/sondrel3d.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
  COMPONENT tools)

# ---- python -----------------------------------------------------------------------------------
# The pure-Python package where the Python found here reads it for the prefix given at install time
# (cmake/PythonSiteDir.py: /usr -> lib/python3/dist-packages, /usr/local ->
# lib/python3.X/dist-packages on Debian); SONDREL_PYTHON_INSTALL_DIR, relative to the prefix, overrides it.
# pip installs the same from python/.
# Debian packages want Debian's interpreter: -DSONDREL_PYTHON_EXECUTABLE=/usr/bin/python3.
find_package(Python3 COMPONENTS Interpreter)
set(SONDREL_PYTHON_EXECUTABLE "${Python3_EXECUTABLE}" CACHE FILEPATH "The Python the package sondrel3d is installed for")
set(SONDREL_PYTHON_INSTALL_DIR "" CACHE STRING
  "Where the Python package sondrel3d is installed, relative to the prefix (empty: where that Python reads it)")
if(NOT SONDREL_PYTHON_INSTALL_DIR AND NOT SONDREL_PYTHON_EXECUTABLE)
  message(FATAL_ERROR "No Python 3 found to say where the Python package goes: set SONDREL_PYTHON_INSTALL_DIR")
endif()
install(CODE "
  set(SONDREL_PYTHON_INSTALL_DIR \"${SONDREL_PYTHON_INSTALL_DIR}\")
  set(SONDREL_PYTHON \"${SONDREL_PYTHON_EXECUTABLE}\")
  set(SONDREL_PYTHON_SITE_SCRIPT \"${CMAKE_CURRENT_LIST_DIR}/PythonSiteDir.py\")
  set(SONDREL_PYTHON_SOURCE \"${PROJECT_SOURCE_DIR}/python/sondrel3d\")" COMPONENT python)
install(SCRIPT ${CMAKE_CURRENT_LIST_DIR}/InstallPython.cmake COMPONENT python)

# ---- Debian packages --------------------------------------------------------------------------
# The runtime package is named after the SONAMEs' version (libsondrel3d0.2 for libX.so.0.2).
set(SONDREL_DEB_RUNTIME libsondrel3d${SONDREL_SOVERSION})
set(SONDREL_DEB_DEV libsondrel3d-dev)
set(SONDREL_DEB_TOOLS sondrel3d-tools)
set(SONDREL_DEB_PYTHON python3-sondrel3d)
set(SONDREL_DEB_QML qml6-module-sondrel3d)
set(SONDREL_DEB_VERSION ${PROJECT_VERSION})

# Each package carries its copyright and a compressed changelog under /usr/share/doc/PACKAGE.
string(TIMESTAMP SONDREL_DEB_DATE "%a, %d %b %Y 00:00:00 +0000" UTC)
set(SONDREL_DEB_MAINTAINER "Sondrel3D developers <sondrel3d-developers@users.noreply.github.com>")
set(changelogs)
foreach(component runtime dev tools python qml)
  string(TOUPPER ${component} upper)
  set(package ${SONDREL_DEB_${upper}})
  configure_file(${SONDREL_PACKAGING_DIR}/changelog.in ${PROJECT_BINARY_DIR}/packaging/${package}/changelog @ONLY)
  add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/packaging/${package}/changelog.gz
    COMMAND gzip -9n -f -k ${PROJECT_BINARY_DIR}/packaging/${package}/changelog
    DEPENDS ${PROJECT_BINARY_DIR}/packaging/${package}/changelog VERBATIM)
  list(APPEND changelogs ${PROJECT_BINARY_DIR}/packaging/${package}/changelog.gz)
  install(FILES ${SONDREL_PACKAGING_DIR}/copyright ${PROJECT_BINARY_DIR}/packaging/${package}/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
endforeach()
add_custom_target(Sondrel3DPackagingFiles ALL DEPENDS ${changelogs} ${manual_pages})

set(CPACK_PACKAGE_NAME sondrel3d)
set(CPACK_PACKAGE_VENDOR "Sondrel3D developers")
set(CPACK_PACKAGE_CONTACT "${SONDREL_DEB_MAINTAINER}")
set(CPACK_PACKAGE_VERSION ${SONDREL_DEB_VERSION})
# No CPACK_PACKAGE_DESCRIPTION_SUMMARY: CPack would put it before every package's description, so
# that all four had one synopsis; each description's first line is its package's own. CPack indents
# the lines after it.
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_COMPONENTS_ALL runtime dev tools python qml)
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
  ${PROJECT_BINARY_DIR}/_CPack_Packages/Linux/DEB/${CPACK_PACKAGE_NAME}-${SONDREL_DEB_VERSION}-Linux/runtime/usr/${CMAKE_INSTALL_LIBDIR})
# The shlibs file is ours (packaging/shlibs.in): a host built against 0.2 depends on 0.2.x only.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
math(EXPR SONDREL_NEXT_MINOR "${PROJECT_VERSION_MINOR} + 1")
if(PROJECT_VERSION_MAJOR EQUAL 0)
  set(SONDREL_DEB_NEXT_ABI ${PROJECT_VERSION_MAJOR}.${SONDREL_NEXT_MINOR}~)
else()
  math(EXPR SONDREL_NEXT_MAJOR "${PROJECT_VERSION_MAJOR} + 1")
  set(SONDREL_DEB_NEXT_ABI ${SONDREL_NEXT_MAJOR}~)
endif()
configure_file(${SONDREL_PACKAGING_DIR}/shlibs.in ${PROJECT_BINARY_DIR}/packaging/shlibs @ONLY)

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME ${SONDREL_DEB_RUNTIME})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
# The libraries' links are made by the trigger, not by the maintainer scripts.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${SONDREL_PACKAGING_DIR}/triggers ${PROJECT_BINARY_DIR}/packaging/shlibs)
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
The demos sondrel3d-tovrin (waveform and playback of an audio file),
sondrel3d-sonogram (its spectrum over time) and sondrel3d-detailed
(synthetic data sets), and sondrel3d-snapshot, which draws pictures
without a display.")

set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME ${SONDREL_DEB_PYTHON})
set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
set(CPACK_DEBIAN_PYTHON_PACKAGE_ARCHITECTURE all)
set(CPACK_DEBIAN_PYTHON_PACKAGE_CONTROL_EXTRA ${SONDREL_PACKAGING_DIR}/python3-sondrel3d/prerm)
set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS "python3, ${SONDREL_DEB_RUNTIME} (>= ${SONDREL_DEB_VERSION})")
set(CPACK_COMPONENT_PYTHON_DESCRIPTION "Python 3 binding of the Sondrel3D display
The module sondrel3d: the Sondrel3D display in a window of a Python
program (Tk, GTK on X11, ...) through the library's plain C interface,
with typed records and callbacks.")

set(CPACK_DEBIAN_QML_PACKAGE_NAME ${SONDREL_DEB_QML})
set(CPACK_DEBIAN_QML_PACKAGE_SECTION libs)
# The plugin holds the display itself and reads files through the runtime package's audio back end
# (which dpkg-shlibdeps cannot map before that package exists); QtQuick is what every program
# that imports it uses too.
set(CPACK_DEBIAN_QML_PACKAGE_DEPENDS "${SONDREL_DEB_RUNTIME} (= ${SONDREL_DEB_VERSION}), qml6-module-qtquick")
set(CPACK_COMPONENT_QML_DESCRIPTION "Sondrel3D display for Qt Quick (QML module Sondrel3D)
The QML item SondrelView (import Sondrel3D): GPU-drawn waveforms and
sonograms of audio files with animated zoom, scrolling, selection and
markers in Qt Quick programs. The program needs a QApplication.")

include(CPack)
