# The Debian package, made by CPack from the install rules: cpack -G DEB in a build tree gives
# tabulix-tools_VERSION_ARCH.deb. Its dependencies come from dpkg-shlibdeps (dpkg-dev; the
# file command finds the programs), so they name the libraries the programs were linked with.
set(TBX_MAINTAINER "Tabulix tools developers <tabulix-tools@example.org>"
    CACHE STRING "Maintainer named in the package")

set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${TBX_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "repair, describe and export Tabulix flat-file databases")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${CMAKE_SOURCE_DIR}/README.md)
set(CPACK_GENERATOR DEB)
set(CPACK_STRIP_FILES ON)
# Directories the package makes are 0755 whatever the umask of the build.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The printer is lp when it is on PATH.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS cups-client)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The long description, in lines of the control file; CPack puts the summary before it.
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "tbxmend repairs a damaged Tabulix database (header NAME.HDR, data NAME.DTA,\n"
  "index NAME.INX): full-screen in any terminal, by script on standard input, or\n"
  "from the command line as a check-only or scripted repair. tbxdesc prints a\n"
  "report on the structure of a database to the printer. tbxexport reads a\n"
  "database out to CSV, JSON Lines or SQLite.")

include(CPack)
