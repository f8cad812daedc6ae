# SPDX-License-Identifier: GPL-3.0-or-later
# CMake toolchain for a Windows (x86-64) build with Debian's MinGW-w64, the
# POSIX-threads flavour (std::thread). Used by scripts/windows.sh; the folder
# of GoogleTest and the other libraries built for the target is given as
# METEOTAB_TARGET_PREFIX.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 ${METEOTAB_TARGET_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Passed on to try_compile projects.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES METEOTAB_TARGET_PREFIX)

# Every program carries its C++ runtime: it runs without the compiler's DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
