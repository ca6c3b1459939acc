# GoogleTest compiled with this build's compiler, from the source Debian's googletest package
# installs (/usr/src/googletest), for builds where no GTest package fits the compiler (the
# Windows cross build). Defines GTest::gtest and GTest::gtest_main as find_package(GTest) does.
set(SCRIV_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest source folder")
if(NOT EXISTS ${SCRIV_GTEST_SOURCE}/CMakeLists.txt)
  message(FATAL_ERROR "GoogleTest source not found in ${SCRIV_GTEST_SOURCE} (Debian: googletest)")
endif()
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
add_subdirectory(${SCRIV_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
