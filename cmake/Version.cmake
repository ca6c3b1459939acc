# The build's version text: `git describe --tags --always --dirty` of the source tree, read at
# every build (not only at configure time) and written into generated/scriv_version.h only when
# it changed. A tag names the version ("v2.1.0" gives "2.1.0"); an untagged tree gives the
# project version with the commit ("2.0.0-g1a2b3c4", "-dirty" when there are local changes);
# a tree without git (a source archive) gives the project version alone.
#
# Included from the root CMakeLists.txt: defines the target scriv_version_header, which
# scriv_options depends on. Run as a script (cmake -P) with SOURCE_DIR, OUTPUT, TEMPLATE and
# PROJECT_VERSION set: writes the header.

function(scriv_describe_version source_dir project_version out_var)
  set(_text "${project_version}")
  find_package(Git QUIET)
  if(GIT_FOUND AND EXISTS "${source_dir}/.git")
    execute_process(
      COMMAND "${GIT_EXECUTABLE}" describe --tags --always --dirty
      WORKING_DIRECTORY "${source_dir}"
      OUTPUT_VARIABLE _describe
      RESULT_VARIABLE _rc
      ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(_rc EQUAL 0 AND NOT _describe STREQUAL "")
      if(_describe MATCHES "^[0-9a-f]+(-dirty)?$")
        # No tag reachable: the bare commit.
        set(_text "${project_version}-g${_describe}")
      else()
        string(REGEX REPLACE "^v" "" _text "${_describe}")
      endif()
    endif()
  endif()
  set(${out_var} "${_text}" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE)
  scriv_describe_version("${SOURCE_DIR}" "${PROJECT_VERSION}" SCRIV_BUILD_VERSION)
  string(REPLACE "." ";" _parts "${PROJECT_VERSION}")
  list(GET _parts 0 PROJECT_VERSION_MAJOR)
  list(GET _parts 1 PROJECT_VERSION_MINOR)
  list(GET _parts 2 PROJECT_VERSION_PATCH)
  configure_file("${TEMPLATE}" "${OUTPUT}" @ONLY)  # rewrites only when the text changed
  return()
endif()

set(_scriv_version_args
    -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DOUTPUT=${PROJECT_BINARY_DIR}/generated/scriv_version.h
    -DTEMPLATE=${PROJECT_SOURCE_DIR}/cmake/version.h.in -DPROJECT_VERSION=${PROJECT_VERSION})
# Once now, so that the header exists for the first build and for the package version.
execute_process(COMMAND ${CMAKE_COMMAND} ${_scriv_version_args} -P
                        ${CMAKE_CURRENT_LIST_DIR}/Version.cmake)
scriv_describe_version("${PROJECT_SOURCE_DIR}" "${PROJECT_VERSION}" SCRIV_BUILD_VERSION)
add_custom_target(scriv_version_header
  COMMAND ${CMAKE_COMMAND} ${_scriv_version_args} -P ${CMAKE_CURRENT_LIST_DIR}/Version.cmake
  BYPRODUCTS ${PROJECT_BINARY_DIR}/generated/scriv_version.h
  COMMENT "Build version"
  VERBATIM)
