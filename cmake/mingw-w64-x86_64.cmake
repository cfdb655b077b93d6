# Cross build for Windows x86_64 with Debian's MinGW-w64 GCC, posix threading model
# (std::thread and std::mutex need it).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(BRISQUELL_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER   ${BRISQUELL_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${BRISQUELL_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER  ${BRISQUELL_MINGW_PREFIX}-windres)
set(CMAKE_AR           /usr/bin/${BRISQUELL_MINGW_PREFIX}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB       /usr/bin/${BRISQUELL_MINGW_PREFIX}-gcc-ranlib-posix CACHE FILEPATH "")

# The static Windows codec libraries built by scripts/build-windows-deps. The
# toolchain file is read again for every try-compile, where cache entries are not
# seen, so the location travels in the environment.
if(DEFINED ENV{BRISQUELL_WIN_DEPS})
    set(BRISQUELL_WIN_DEPS $ENV{BRISQUELL_WIN_DEPS})
else()
    set(BRISQUELL_WIN_DEPS /opt/brisquell-win-deps)
endif()

# Libraries and headers come from the MinGW sysroot and the codec prefix; programs
# (juceaide, pkg-config) from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${BRISQUELL_MINGW_PREFIX} ${BRISQUELL_WIN_DEPS})
list(APPEND CMAKE_PREFIX_PATH ${BRISQUELL_WIN_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# pkg-config must never hand out the build machine's own libraries.
set(ENV{PKG_CONFIG_LIBDIR} ${BRISQUELL_WIN_DEPS}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
