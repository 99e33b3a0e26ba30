# Cross build for 64-bit Windows with Debian's MinGW-w64 (POSIX thread model), run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# GCC 12 warns falsely inside std::string's operator+ (a libstdc++ inlining artefact).
set(CMAKE_CXX_FLAGS_INIT "-Wno-restrict")
# Windows 7 and later; Unicode entry points.
add_compile_definitions(_WIN32_WINNT=0x0601 UNICODE _UNICODE)
# Self-contained executables: no MinGW runtime DLLs to find under Wine, and the static zlib
# (libz-mingw-w64-dev), not its import library.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)

# ctest starts the test programs through Wine.
find_program(KORVALO_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(KORVALO_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KORVALO_WINE})
endif()
