# cmake --install: the two shared libraries, their public headers under
# include/Wexbase/ (with their folders) and the CMake package "Wexbase" with the
# targets Wexbase::Wexbase and Wexbase::HnUtils.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(WEX_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/Wexbase)
set(WEX_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/Wexbase)

install(TARGETS Hn.Utils Wexbase EXPORT WexbaseTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Runtime NAMELINK_COMPONENT Development
  FILE_SET HEADERS DESTINATION ${WEX_INSTALL_INCLUDEDIR} COMPONENT Development)
install(EXPORT WexbaseTargets NAMESPACE Wexbase:: DESTINATION ${WEX_INSTALL_CMAKEDIR}
  COMPONENT Development)

configure_package_config_file(cmake/WexbaseConfig.cmake.in
  ${PROJECT_BINARY_DIR}/WexbaseConfig.cmake INSTALL_DESTINATION ${WEX_INSTALL_CMAKEDIR})
if(PROJECT_VERSION_MAJOR EQUAL 0)
  set(wex_compatibility SameMinorVersion)
else()
  set(wex_compatibility SameMajorVersion)
endif()
write_basic_package_version_file(${PROJECT_BINARY_DIR}/WexbaseConfigVersion.cmake
  COMPATIBILITY ${wex_compatibility})
install(FILES ${PROJECT_BINARY_DIR}/WexbaseConfig.cmake ${PROJECT_BINARY_DIR}/WexbaseConfigVersion.cmake
  DESTINATION ${WEX_INSTALL_CMAKEDIR} COMPONENT Development)
