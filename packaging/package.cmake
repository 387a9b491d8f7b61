# Packages of the installed tree: `make package` (cpack) writes a .tar.gz
# (bin/, share/, to unpack under a prefix) and a .deb (under /usr) into the
# build directory.

# Debian's documentation files: the copyright in the machine-readable form
# and the changelog compressed without a time stamp, so that two builds of
# the same sources give the same bytes.
if(KORRIDAN_GZIP)
  set(KORRIDAN_CHANGELOG_GZ ${CMAKE_BINARY_DIR}/packaging/changelog.Debian.gz)
  add_custom_command(OUTPUT ${KORRIDAN_CHANGELOG_GZ}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging
    COMMAND ${KORRIDAN_GZIP} -9n -c ${CMAKE_SOURCE_DIR}/packaging/changelog > ${KORRIDAN_CHANGELOG_GZ}
    DEPENDS ${CMAKE_SOURCE_DIR}/packaging/changelog
    COMMENT "Compressing the Debian changelog")
  add_custom_target(korridan_changelog ALL DEPENDS ${KORRIDAN_CHANGELOG_GZ})
  install(FILES ${KORRIDAN_CHANGELOG_GZ} DESTINATION ${CMAKE_INSTALL_DOCDIR})
else()
  message(WARNING "gzip not found: the packages go without changelog.Debian.gz")
endif()
install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(KORRIDAN_MAINTAINER "korridan developers <korridan@example.org>"
  CACHE STRING "The packages' maintainer, as Name <address>")

set(CPACK_PACKAGE_NAME korridan)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the korridan developers")
set(CPACK_PACKAGE_CONTACT ${KORRIDAN_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "announces hatched files in the message bases of a multi-node DOS BBS")
set(CPACK_PACKAGE_DESCRIPTION_FILE ${CMAKE_SOURCE_DIR}/packaging/description)
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_GENERATOR "TGZ;DEB")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_FILE_NAME "korridan-${PROJECT_VERSION}-${CMAKE_SYSTEM_PROCESSOR}")

set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${KORRIDAN_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The architecture dpkg names for this machine (amd64, arm64 ...).
find_program(KORRIDAN_DPKG dpkg)
if(KORRIDAN_DPKG)
  execute_process(COMMAND ${KORRIDAN_DPKG} --print-architecture
    OUTPUT_VARIABLE CPACK_DEBIAN_PACKAGE_ARCHITECTURE OUTPUT_STRIP_TRAILING_WHITESPACE)
endif()
# Without dpkg-shlibdeps, the libraries a g++ build needs.
find_program(KORRIDAN_SHLIBDEPS dpkg-shlibdeps)
if(NOT KORRIDAN_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1")
endif()

include(CPack)
