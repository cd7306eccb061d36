# The shared libraries a host links, the same whether this tree is built on its own or inside a
# host's build (add_subdirectory, FetchContent): Sondrel3D::Component, Sondrel3D::Library and
# Sondrel3D::Audio, named as the installed CMake package names them.

# ---- the component for C++ hosts --------------------------------------------------------------
# The objects the demos, the flat library and the tests link, as one shared library exporting only
# the public classes (cmake/Sondrel3DComponent.map); the tests keep linking the objects, so they
# still reach the internals.
add_library(Sondrel3DComponentShared SHARED $<TARGET_OBJECTS:Sondrel3DComponent>)
set_target_properties(Sondrel3DComponentShared PROPERTIES AUTOMOC OFF AUTORCC OFF LINKER_LANGUAGE CXX
  OUTPUT_NAME Sondrel3DComponent EXPORT_NAME Component
  VERSION ${PROJECT_VERSION} SOVERSION ${SONDREL_SOVERSION}
  LINK_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/Sondrel3DComponent.map)
# The reading and analysis layer goes in whole: its headers are installed with the component's.
target_link_libraries(Sondrel3DComponentShared
  PUBLIC Qt6::Core Qt6::Gui Qt6::Widgets
  PRIVATE $<LINK_LIBRARY:WHOLE_ARCHIVE,Sondrel3DAnalysis> Threads::Threads OpenGL::OpenGL OpenGL::EGL X11::X11 X11::xcb X11::X11_xcb)
# The headers use C++20 (defaulted comparisons): a host on an older standard is raised to it.
target_compile_features(Sondrel3DComponentShared INTERFACE cxx_std_20)
target_link_options(Sondrel3DComponentShared PRIVATE -Wl,--no-undefined
  -Wl,--version-script=${CMAKE_CURRENT_LIST_DIR}/Sondrel3DComponent.map)

# The headers a host includes: TSondrel3D and the types its members name, no more. In the build
# tree they are copied into the installed layout (include/Sondrel3D/component/), so that a host
# built with this tree includes them by the same names as from the package.
set(SONDREL_COMPONENT_HEADERS Sondrel3D.h SondrelEvents.h SondrelGraphItems.h SondrelItemSettings.h
  SondrelItems.h SondrelMarkers.h SondrelMessages.h SondrelTypes.h SonogramViewSettings.h DefaultInitAllocator.h
  SondrelFileShow.h SondrelSignals.h OverviewSettings.h SondrelRegions.h)
list(TRANSFORM SONDREL_COMPONENT_HEADERS PREPEND ${PROJECT_SOURCE_DIR}/component/)
set(SONDREL_BUILD_INCLUDE_DIR ${PROJECT_BINARY_DIR}/include)
foreach(header ${SONDREL_COMPONENT_HEADERS})
  get_filename_component(name ${header} NAME)
  configure_file(${header} ${SONDREL_BUILD_INCLUDE_DIR}/Sondrel3D/component/${name} COPYONLY)
endforeach()
# Growing (live) items: include/Sondrel3D/live/SondrelLive.h.
configure_file(${PROJECT_SOURCE_DIR}/live/SondrelLive.h ${SONDREL_BUILD_INCLUDE_DIR}/Sondrel3D/live/SondrelLive.h COPYONLY)
# The analysis layer's headers (they name the component's plain headers and the back end's header,
# both installed beside them), for a host that reads peaks or spectra without a display.
file(GLOB SONDREL_ANALYSIS_HEADERS ${PROJECT_SOURCE_DIR}/analysis/*.h)
foreach(header ${SONDREL_ANALYSIS_HEADERS})
  get_filename_component(name ${header} NAME)
  configure_file(${header} ${SONDREL_BUILD_INCLUDE_DIR}/Sondrel3D/analysis/${name} COPYONLY)
endforeach()
foreach(header ${PROJECT_SOURCE_DIR}/library/Sondrel3DLibraryDefs.h ${PROJECT_SOURCE_DIR}/audio/Sondrel3DAudio.h)
  get_filename_component(name ${header} NAME)
  configure_file(${header} ${SONDREL_BUILD_INCLUDE_DIR}/Sondrel3D/${name} COPYONLY)
endforeach()
target_include_directories(Sondrel3DComponentShared INTERFACE
  $<BUILD_INTERFACE:${SONDREL_BUILD_INCLUDE_DIR}/Sondrel3D> $<BUILD_INTERFACE:${SONDREL_BUILD_INCLUDE_DIR}>
  $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/Sondrel3D> $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)

# ---- the audio back end and the flat library ---------------------------------------------------
set_target_properties(Sondrel3DAudio PROPERTIES EXPORT_NAME Audio
  VERSION ${PROJECT_VERSION} SOVERSION ${SONDREL_SOVERSION} PUBLIC_HEADER ${PROJECT_SOURCE_DIR}/audio/Sondrel3DAudio.h)
set_target_properties(Sondrel3DLibrary PROPERTIES PUBLIC_HEADER ${PROJECT_SOURCE_DIR}/library/Sondrel3DLibraryDefs.h)

add_library(Sondrel3D::Component ALIAS Sondrel3DComponentShared)
add_library(Sondrel3D::Library ALIAS Sondrel3DLibrary)
add_library(Sondrel3D::Audio ALIAS Sondrel3DAudio)
