# SPDX-License-Identifier: MIT
# What `cmake --install` (and `make install`) puts where, in three parts that
# are also the Debian packages: the libraries, what building a host needs,
# and the player. Included by the top-level CMakeLists.txt on Linux.

# Shared libraries are not programs: read-only, as Debian wants them.
set(QVR_LIBRARY_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
install(TARGETS qvraudio qvrsys EXPORT qvraudioTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} PERMISSIONS ${QVR_LIBRARY_PERMISSIONS}
    COMPONENT runtime NAMELINK_COMPONENT dev
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
# qvrsys.h beside it: the stream library's operations and the stream facts hosts may ask for.
install(FILES include/qvraudio.h include/qvrsys.h ${CMAKE_BINARY_DIR}/include/qvraudio_version.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT dev)

# The CMake package: find_package(qvraudio) gives qvraudio::qvraudio.
install(EXPORT qvraudioTargets NAMESPACE qvraudio:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/qvraudio COMPONENT dev)
include(CMakePackageConfigHelpers)
configure_package_config_file(cmake/qvraudioConfig.cmake.in ${CMAKE_BINARY_DIR}/qvraudioConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/qvraudio)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/qvraudioConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/qvraudioConfig.cmake ${CMAKE_BINARY_DIR}/qvraudioConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/qvraudio COMPONENT dev)

# pkg-config: written when installing, with the prefix installed to (which
# `cmake --install --prefix` may change), so its paths are the real ones
# whatever the libdir. DESTDIR is not part of them.
set(QVR_PC_IN ${CMAKE_SOURCE_DIR}/cmake/qvraudio.pc.in)
set(QVR_PC_OUT ${CMAKE_BINARY_DIR}/pkgconfig/qvraudio.pc)
configure_file(cmake/install_pc.cmake.in ${CMAKE_BINARY_DIR}/install_pc.cmake @ONLY)
install(SCRIPT ${CMAKE_BINARY_DIR}/install_pc.cmake COMPONENT dev)

# The man page, with this release's version in its header, compressed.
if(TARGET qvrplay AND EXISTS ${CMAKE_SOURCE_DIR}/qvrplay/qvrplay.1)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/qvrplay/qvrplay.1)
  file(READ ${CMAKE_SOURCE_DIR}/qvrplay/qvrplay.1 page)
  string(REGEX REPLACE "\"qvraudio [0-9.]+\"" "\"qvraudio ${PROJECT_VERSION}\"" page "${page}")
  file(WRITE ${CMAKE_BINARY_DIR}/man/qvrplay.1 "${page}")
  find_program(QVR_GZIP gzip REQUIRED)
  execute_process(COMMAND ${QVR_GZIP} -9nf ${CMAKE_BINARY_DIR}/man/qvrplay.1 COMMAND_ERROR_IS_FATAL ANY)
  install(FILES ${CMAKE_BINARY_DIR}/man/qvrplay.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT player)
endif()

include(${CMAKE_CURRENT_LIST_DIR}/debian.cmake)
