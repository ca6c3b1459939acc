# UDP sockets of the listener set and the sending client: one header, one file per platform.
set(SCRIV_UDP_SOURCES ${CMAKE_CURRENT_LIST_DIR}/udp_order.cpp ${CMAKE_CURRENT_LIST_DIR}/udp_common.cpp)
scriv_platform_sources(SCRIV_UDP_SOURCES ${CMAKE_CURRENT_LIST_DIR}/udp_linux.cpp
  WINDOWS ${CMAKE_CURRENT_LIST_DIR}/udp_windows.cpp)
scriv_domain_library(scriv_udp ${SCRIV_UDP_SOURCES})
find_package(Threads REQUIRED)
target_link_libraries(scriv_udp PUBLIC Threads::Threads scriv_core)
if(SCRIV_PLATFORM STREQUAL "windows")
  target_link_libraries(scriv_udp PUBLIC ws2_32 iphlpapi mswsock)
endif()
