# The distribution's hardening flags, as dpkg-buildflags gives them to Debian packages with
# every hardening feature on: fortified functions, the stack protector, read-only relocations
# and immediate binding. Only those flags are taken (the optimisation and debug flags stay the
# build type's), and only in optimised builds, which fortification needs; never under the
# sanitizers. Without dpkg-buildflags (dpkg-dev), or with -DTBX_HARDENING=OFF, nothing is
# added.
option(TBX_HARDENING "Build with the hardening flags of dpkg-buildflags" ON)
find_program(DPKG_BUILDFLAGS dpkg-buildflags)
if(TBX_HARDENING AND DPKG_BUILDFLAGS AND NOT TBX_SANITIZE
   AND CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$")
  foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                            ${DPKG_BUILDFLAGS} --get ${kind}
                    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    separate_arguments(flags UNIX_COMMAND "${flags}")
    foreach(flag IN LISTS flags)
      if(flag MATCHES "^-D_FORTIFY_SOURCE=|^-fstack-protector|^-fstack-clash-protection$|^-fcf-protection")
        list(APPEND tbx_hardening_compile ${flag})
      elseif(flag MATCHES "^-Wl,-z,(relro|now)$")
        list(APPEND tbx_hardening_link ${flag})
      endif()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES tbx_hardening_compile)
  list(REMOVE_DUPLICATES tbx_hardening_link)
  add_compile_options(${tbx_hardening_compile})
  add_link_options(${tbx_hardening_link})
  message(STATUS "Hardening: ${tbx_hardening_compile} ${tbx_hardening_link}")
endif()
