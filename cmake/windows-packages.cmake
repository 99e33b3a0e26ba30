# The libraries that Linux finds through pkg-config, found as vcpkg installs them on Windows,
# under the same target names the folders link to.
find_package(PCRE2 CONFIG REQUIRED COMPONENTS 8BIT)
add_library(PkgConfig::PCRE2 INTERFACE IMPORTED)
target_link_libraries(PkgConfig::PCRE2 INTERFACE PCRE2::8BIT)

# The simulator's HTTP server: only the tests and benchmarks use it.
if(KORVALO_TESTS)
  find_package(httplib CONFIG REQUIRED)
  add_library(PkgConfig::HTTPLIB INTERFACE IMPORTED)
  target_link_libraries(PkgConfig::HTTPLIB INTERFACE httplib::httplib)
endif()

