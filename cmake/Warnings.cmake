# Common compile settings for every target of the project.
add_library(scriv_options INTERFACE)
target_compile_options(scriv_options INTERFACE -Wall -Wextra -Wno-unused-parameter)
target_include_directories(scriv_options INTERFACE ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
if(SCRIV_SANITIZE)
  target_compile_options(scriv_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(scriv_options INTERFACE -fsanitize=address,undefined)
endif()

# scriv_domain_library(name sources...): a static library of the domain, free of Qt.
function(scriv_domain_library name)
  add_library(${name} STATIC ${ARGN})
  target_link_libraries(${name} PUBLIC scriv_options)
endfunction()
