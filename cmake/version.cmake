# The version the programs show, TBX_VERSION_TEXT: PROJECT_VERSION for the release itself,
# and PROJECT_VERSION-N-gHASH for a build N commits after it (as git describe gives it), so
# a build after a release never passes for the release. The release is the tag
# vPROJECT_VERSION where there is one, else the commit that set the version in project().
# Outside a git checkout (a source archive) it is PROJECT_VERSION.
#
# TBX_PACKAGE_VERSION is the same for the Debian package, in a form that sorts after the
# release and before the next: PROJECT_VERSION+N.gHASH.
set(TBX_VERSION_TEXT ${PROJECT_VERSION})
set(TBX_PACKAGE_VERSION ${PROJECT_VERSION})
find_package(Git QUIET)
if(GIT_FOUND AND EXISTS ${CMAKE_SOURCE_DIR}/.git)
  execute_process(COMMAND ${GIT_EXECUTABLE} describe --tags --long --match v${PROJECT_VERSION}
                  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR} OUTPUT_VARIABLE described
                  RESULT_VARIABLE described_status ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(described_status EQUAL 0 AND described MATCHES "-([0-9]+)-g([0-9a-f]+)$")
    set(tbx_commits ${CMAKE_MATCH_1})
    set(tbx_hash ${CMAKE_MATCH_2})
  else()
    execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%H "-SVERSION ${PROJECT_VERSION}"
                            -- CMakeLists.txt
                    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR} OUTPUT_VARIABLE release
                    ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(release)
      execute_process(COMMAND ${GIT_EXECUTABLE} rev-list --count ${release}..HEAD
                      WORKING_DIRECTORY ${CMAKE_SOURCE_DIR} OUTPUT_VARIABLE tbx_commits
                      ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
      execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --short=7 HEAD
                      WORKING_DIRECTORY ${CMAKE_SOURCE_DIR} OUTPUT_VARIABLE tbx_hash
                      ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
    endif()
  endif()
  if(tbx_commits MATCHES "^[1-9][0-9]*$" AND tbx_hash MATCHES "^[0-9a-f]+$")
    set(TBX_VERSION_TEXT ${PROJECT_VERSION}-${tbx_commits}-g${tbx_hash})
    set(TBX_PACKAGE_VERSION ${PROJECT_VERSION}+${tbx_commits}.g${tbx_hash})
  endif()
  # A new commit or checkout configures again, so the version follows HEAD.
  execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --git-path logs/HEAD --git-path HEAD
                  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR} OUTPUT_VARIABLE head_files
                  ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
  string(REPLACE "\n" ";" head_files "${head_files}")
  foreach(file IN LISTS head_files)
    get_filename_component(file ${file} ABSOLUTE BASE_DIR ${CMAKE_SOURCE_DIR})
    if(EXISTS ${file})
      set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
    endif()
  endforeach()
endif()
