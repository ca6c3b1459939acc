# Common compile settings for every target of the project.
add_library(scriv_options INTERFACE)
target_compile_options(scriv_options INTERFACE -Wall -Wextra -Wno-unused-parameter)
target_include_directories(scriv_options INTERFACE ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
if(SCRIV_SANITIZE)
  # float-cast-overflow (a double out of an integer's range converted to it) is not part of
  # "undefined" in gcc: it has to be named.
  target_compile_options(scriv_options INTERFACE -fsanitize=address,undefined,float-cast-overflow
    -fno-omit-frame-pointer -fno-sanitize-recover=undefined,float-cast-overflow)
  target_link_options(scriv_options INTERFACE -fsanitize=address,undefined,float-cast-overflow)
endif()
if(SCRIV_BUILD_FUZZ)
  # Coverage instrumentation for every library a fuzz target links, so that libFuzzer sees the
  # branches of the code under test and not only those of the harness. The targets themselves
  # add -fsanitize=fuzzer (fuzz/CMakeLists.txt).
  target_compile_options(scriv_options INTERFACE -fsanitize=fuzzer-no-link)
  target_link_options(scriv_options INTERFACE -fsanitize=fuzzer-no-link)
endif()

# scriv_domain_library(name sources...): a static library of the domain, free of Qt.
function(scriv_domain_library name)
  add_library(${name} STATIC ${ARGN})
  target_link_libraries(${name} PUBLIC scriv_options)
endfunction()
