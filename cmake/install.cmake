# `cmake --install`: the public headers under include/velkari, the libraries, and the CMake
# package `velkari` whose targets carry the names velkari::scene_manager, velkari::engine and
# velkari::corvane_texture.
include(CMakePackageConfigHelpers)

set(VELKARI_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/velkari)
set(VELKARI_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/velkari)

# One folder for all of them, so the engine layer's filament/, utils/ and gltfio/ headers never
# mix with another engine's in the prefix's include folder.
install(DIRECTORY
    ${PROJECT_SOURCE_DIR}/engine/include/
    ${PROJECT_SOURCE_DIR}/scene/include/
    ${PROJECT_SOURCE_DIR}/animation/include/
  DESTINATION ${VELKARI_INSTALL_INCLUDEDIR})
# The math headers stay Debian's: the link of the build tree is installed as it is.
install(DIRECTORY ${VELKARI_MATH_INCLUDE}/ DESTINATION ${VELKARI_INSTALL_INCLUDEDIR}/math-include)

set(velkari_installed_targets engine scene_manager)
if(TARGET corvane_texture)
  install(DIRECTORY
      ${PROJECT_SOURCE_DIR}/corvane_dart_texture/include/
      ${PROJECT_SOURCE_DIR}/corvane_dart_texture/platform/include/
    DESTINATION ${VELKARI_INSTALL_INCLUDEDIR})
  list(APPEND velkari_installed_targets corvane_gnustep corvane_platform corvane_texture)
endif()

install(TARGETS ${velkari_installed_targets} EXPORT velkariTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(EXPORT velkariTargets NAMESPACE velkari:: DESTINATION ${VELKARI_INSTALL_CMAKEDIR})

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/velkariConfig.cmake.in
  ${PROJECT_BINARY_DIR}/velkariConfig.cmake
  INSTALL_DESTINATION ${VELKARI_INSTALL_CMAKEDIR}
  PATH_VARS VELKARI_INSTALL_INCLUDEDIR)
# 0.x: a new minor version may change the interface.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/velkariConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/velkariConfig.cmake ${PROJECT_BINARY_DIR}/velkariConfigVersion.cmake
  DESTINATION ${VELKARI_INSTALL_CMAKEDIR})
