# UDP sockets of the listener set and the sending client: one header, one file per platform.
scriv_domain_library(scriv_udp ${CMAKE_CURRENT_LIST_DIR}/udp_linux.cpp ${CMAKE_CURRENT_LIST_DIR}/udp_order.cpp)
find_package(Threads REQUIRED)
target_link_libraries(scriv_udp PUBLIC Threads::Threads scriv_core)
