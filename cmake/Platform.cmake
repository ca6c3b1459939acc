# The platform this build is for, and which optional libraries it makes.
#
# SCRIV_PLATFORM is "linux" or "windows". Every platform file is named <seam>_<platform>.cpp
# (or a POSIX/glibc-specific name on Linux) and chosen with scriv_platform_sources below; the
# domain headers are the same on both.
#
# Libraries that need a third-party package are built when their SCRIV_WITH_<NAME> is ON. On
# Linux each defaults to ON; for Windows (a MinGW-w64 cross build, where Debian ships none of
# these packages for the cross compiler) each defaults to OFF and the feature's Windows
# substitute, if any, is built instead:
#   SCRIV_WITH_MECAB    scriv_reading on MeCab (Windows: the input method's readings)
#   SCRIV_WITH_LIBPCAP  capture/pcap_capture.cpp on libpcap (Windows: wpcap.dll at run time)
# A new optional library joins with one line here and an if() around its add_subdirectory or
# target, e.g.  scriv_optional(SCRIV_WITH_LUA "Lua 5.1 scripting (scriv_lua)")
if(WIN32)
  set(SCRIV_PLATFORM windows)
  set(_scriv_optional_default OFF)
else()
  set(SCRIV_PLATFORM linux)
  set(_scriv_optional_default ON)
endif()

macro(scriv_optional var doc)
  option(${var} "${doc}" ${_scriv_optional_default})
endmacro()

scriv_optional(SCRIV_WITH_MECAB "Kana readings through MeCab (scriv_reading)")
scriv_optional(SCRIV_WITH_LIBPCAP "Packet-driver capture linked to libpcap")
scriv_optional(SCRIV_WITH_LUA "Lua 5.1 scripting (scriv_lua)")
scriv_optional(SCRIV_WITH_XLSX "Excel export through libxlsxwriter (scriv_xlsx)")

# scriv_platform_sources(var linux_files... WINDOWS windows_files...): appends to var the files
# of this platform.
function(scriv_platform_sources var)
  cmake_parse_arguments(P "" "" "WINDOWS" ${ARGN})
  set(_list ${${var}})
  if(SCRIV_PLATFORM STREQUAL "windows")
    list(APPEND _list ${P_WINDOWS})
  else()
    list(APPEND _list ${P_UNPARSED_ARGUMENTS})
  endif()
  set(${var} ${_list} PARENT_SCOPE)
endfunction()

if(SCRIV_PLATFORM STREQUAL "windows")
  # Windows 10 API level (SHGetKnownFolderPath, condition variables, high-resolution timers),
  # UTF-16 API functions, no min/max macros; localtime_r and gmtime_r from the C runtime's
  # thread-safe functions.
  add_compile_definitions(_WIN32_WINNT=0x0A00 WINVER=0x0A00 UNICODE _UNICODE NOMINMAX
                          WIN32_LEAN_AND_MEAN _POSIX_THREAD_SAFE_FUNCTIONS)
endif()
