# SPDX-License-Identifier: MIT
# Shared part of the mingw-w64 toolchain files: the including file sets
# ORVIKCRYPTO_MINGW_TRIPLE, CMAKE_SYSTEM_PROCESSOR and ORVIKCRYPTO_WINEARCH.
set(CMAKE_SYSTEM_NAME Windows)

# The -posix compilers: GoogleTest needs the posix thread model.  The module
# itself links none of the runtime, so the choice does not reach it.
set(CMAKE_C_COMPILER ${ORVIKCRYPTO_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ORVIKCRYPTO_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${ORVIKCRYPTO_MINGW_TRIPLE}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${ORVIKCRYPTO_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Tests and try_run go through Wine, each build in a private prefix inside
# its own build tree (cmake/wine-run.sh).
set(CMAKE_CROSSCOMPILING_EMULATOR
    ${CMAKE_CURRENT_LIST_DIR}/../wine-run.sh ${ORVIKCRYPTO_WINEARCH} ${CMAKE_BINARY_DIR}/wine-prefix)
