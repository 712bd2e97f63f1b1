# SPDX-License-Identifier: MIT
# The Debian packages, by CPack's DEB generator from the three install
# components: libqvraudio0 (the two shared libraries), libqvraudio-dev
# (headers, .so links, pkg-config, the CMake package) and qvrplay. `make
# package` configures a tree for /usr with QVR_DEB_LAYOUT=ON and runs cpack.
option(QVR_DEB_LAYOUT "Install each package's copyright and changelog under share/doc (for make package)" OFF)

set(QVR_DEB_RELEASE 1)
set(QVR_DEB_VERSION ${PROJECT_VERSION}-${QVR_DEB_RELEASE})
set(QVR_DEB_MAINTAINER "The qvraudio developers <qvraudio@users.noreply.example>")
set(QVR_DEB_PACKAGES runtime libqvraudio0 dev libqvraudio-dev player qvrplay)

if(QVR_DEB_LAYOUT)
  configure_file(${CMAKE_SOURCE_DIR}/packaging/changelog.in ${CMAKE_BINARY_DIR}/debian/changelog.Debian @ONLY)
  execute_process(COMMAND gzip -9nf ${CMAKE_BINARY_DIR}/debian/changelog.Debian COMMAND_ERROR_IS_FATAL ANY)
  list(LENGTH QVR_DEB_PACKAGES n)
  math(EXPR last "${n} - 1")
  foreach(i RANGE 0 ${last} 2)
    math(EXPR j "${i} + 1")
    list(GET QVR_DEB_PACKAGES ${i} component)
    list(GET QVR_DEB_PACKAGES ${j} package)
    install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright ${CMAKE_BINARY_DIR}/debian/changelog.Debian.gz
      DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package} COMPONENT ${component})
  endforeach()
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME qvraudio)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${QVR_DEB_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "MPEG audio decoding and playback")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://qvraudio.example/")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime dev)
if(TARGET qvrplay)
  list(APPEND CPACK_COMPONENTS_ALL player)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${QVR_DEB_RELEASE})
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Depends from the libraries each binary links (dpkg-shlibdeps); the
# libraries' own shlibs file and ldconfig trigger.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR})
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libqvraudio0)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
# dpkg runs ldconfig once after all packages are unpacked.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${CMAKE_SOURCE_DIR}/packaging/triggers)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION "MPEG audio decoding and playback - shared libraries
 qvraudio decodes MPEG audio (Layers I, II and III, MPEG-1 and the low
 sampling frequencies) to PCM and plays it, driven by a host through
 numbered entry points. This package holds libqvraudio, the decoder, and
 libqvrsys, the stream library that reads files and system streams for it.")
set(CPACK_DEBIAN_DEV_PACKAGE_NAME libqvraudio-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "libqvraudio0 (= ${QVR_DEB_VERSION})")
set(CPACK_COMPONENT_DEV_DESCRIPTION "MPEG audio decoding and playback - development files
 qvraudio decodes MPEG audio (Layers I, II and III, MPEG-1 and the low
 sampling frequencies) to PCM and plays it, driven by a host through
 numbered entry points. This package holds the headers, the linker names,
 the pkg-config file and the CMake package for building hosts.")
set(CPACK_DEBIAN_PLAYER_PACKAGE_NAME qvrplay)
set(CPACK_DEBIAN_PLAYER_PACKAGE_SECTION sound)
# dpkg-shlibdeps cannot know the package of a library built beside the player.
set(CPACK_DEBIAN_PLAYER_PACKAGE_DEPENDS "libqvraudio0 (>= ${PROJECT_VERSION})")
set(CPACK_COMPONENT_PLAYER_DESCRIPTION "MPEG audio player and converter on qvraudio
 qvrplay plays MPEG audio files (Layers I, II and III) and playlists through
 qvraudio, converts them to WAV or raw PCM, and reports what a stream holds.")
include(CPack)
