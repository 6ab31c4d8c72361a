# The Debian package, made by CPack from the install rules: cpack -G DEB in a build tree gives
# tabulix-tools_VERSION_ARCH.deb. Its dependencies come from dpkg-shlibdeps (dpkg-dev; the
# file command finds the programs), so they name the libraries the programs were linked with.
set(TBX_MAINTAINER "Tabulix tools developers <tabulix-tools@example.org>"
    CACHE STRING "Maintainer named in the package")

# The Debian change log (for this package, which is its own upstream, changelog.gz) and the
# machine-readable copyright file, in the package's documentation directory where Debian
# looks for them. The change log's entry is this build's, dated by its commit.
set(TBX_CHANGELOG_DATE "Thu, 24 Dec 2026 18:10:50 +0000")
if(GIT_FOUND AND EXISTS ${CMAKE_SOURCE_DIR}/.git)
  execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%cD
                  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR} OUTPUT_VARIABLE commit_date
                  ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(commit_date)
    set(TBX_CHANGELOG_DATE ${commit_date})
  endif()
endif()
set(debian_changelog ${CMAKE_BINARY_DIR}/debian/changelog)
configure_file(${CMAKE_SOURCE_DIR}/cmake/debian/changelog.in ${debian_changelog} @ONLY)
add_custom_command(OUTPUT ${debian_changelog}.gz
  COMMAND sh -c "gzip -9n -c \"$1\" > \"$2\"" sh ${debian_changelog} ${debian_changelog}.gz
  DEPENDS ${debian_changelog}
  VERBATIM)
add_custom_target(debian_changelog ALL DEPENDS ${debian_changelog}.gz)
install(FILES ${debian_changelog}.gz DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME changelog.gz)
install(FILES ${CMAKE_SOURCE_DIR}/cmake/debian/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

# A stripped install (cpack strips) also drops the compilers' .comment notes, which Debian
# strips from its programs.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    foreach(program tbxmend tbxdesc)
      set(file \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/\${program}\")
      execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment \"\${file}\"
                      RESULT_VARIABLE stripped)
      if(NOT stripped EQUAL 0)
        message(FATAL_ERROR \"cannot remove .comment from \${file}\")
      endif()
    endforeach()
  endif()")

set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${TBX_PACKAGE_VERSION})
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
