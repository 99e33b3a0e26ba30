# The libraries that Linux finds through pkg-config, found as vcpkg installs them on Windows,
# under the same target names the folders link to.
find_package(PCRE2 CONFIG REQUIRED COMPONENTS 8BIT)
add_library(PkgConfig::PCRE2 INTERFACE IMPORTED)
target_link_libraries(PkgConfig::PCRE2 INTERFACE PCRE2::8BIT)

find_package(httplib CONFIG REQUIRED)
add_library(PkgConfig::HTTPLIB INTERFACE IMPORTED)
target_link_libraries(PkgConfig::HTTPLIB INTERFACE httplib::httplib)

find_path(XLSXWRITER_INCLUDE_DIR xlsxwriter.h REQUIRED)
find_library(XLSXWRITER_LIBRARY NAMES xlsxwriter REQUIRED)
add_library(PkgConfig::XLSXWRITER INTERFACE IMPORTED)
target_include_directories(PkgConfig::XLSXWRITER INTERFACE ${XLSXWRITER_INCLUDE_DIR})
target_link_libraries(PkgConfig::XLSXWRITER INTERFACE ${XLSXWRITER_LIBRARY})
