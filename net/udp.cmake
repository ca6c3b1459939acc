# UDP sockets of the listener set and the sending client: one header, one file per platform.
if(WIN32)
  set(_scriv_udp_platform ${CMAKE_CURRENT_LIST_DIR}/udp_windows.cpp)
else()
  set(_scriv_udp_platform ${CMAKE_CURRENT_LIST_DIR}/udp_linux.cpp)
endif()
scriv_domain_library(scriv_udp ${_scriv_udp_platform})
find_package(Threads REQUIRED)
target_link_libraries(scriv_udp PUBLIC Threads::Threads scriv_core)
