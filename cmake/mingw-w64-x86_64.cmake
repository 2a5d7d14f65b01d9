# Cross build for 64-bit Windows with Debian's mingw-w64 (the POSIX thread
# model: std::thread and std::mutex need it):
#   cmake -S . -B build-windows -G Ninja \
#         -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DTESMARIN_WITH_QT=OFF \
#         -DTESMARIN_BENCH=OFF -DTESMARIN_GTEST_SOURCE_DIR=/usr/src/googletest
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TESMARIN_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TESMARIN_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TESMARIN_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${TESMARIN_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TESMARIN_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The programs and libraries carry their C and C++ runtimes, so they run on a
# Windows machine without the compiler's DLLs beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")

# pkg-config must not offer the build machine's libraries (hidapi).
set(ENV{PKG_CONFIG_LIBDIR} /usr/${TESMARIN_MINGW_TRIPLE}/lib/pkgconfig)
