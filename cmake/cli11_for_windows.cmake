# SPDX-License-Identifier: MIT
# CLI11 for the mingw-w64 builds of the tool.  The library is headers only,
# so the build machine's copy serves any target; but its package points at
# the build machine's /usr/include, which must not reach a cross compiler.
# Only the CLI/ folder is taken, copied into the build tree.
find_path(ORVIKCRYPTO_CLI11_INCLUDE_DIR CLI/CLI.hpp NO_CMAKE_FIND_ROOT_PATH)
if(ORVIKCRYPTO_CLI11_INCLUDE_DIR AND NOT TARGET CLI11::CLI11)
    set(ORVIKCRYPTO_CLI11_COPY ${PROJECT_BINARY_DIR}/cli11-include)
    file(COPY ${ORVIKCRYPTO_CLI11_INCLUDE_DIR}/CLI DESTINATION ${ORVIKCRYPTO_CLI11_COPY})
    add_library(CLI11::CLI11 INTERFACE IMPORTED)
    target_include_directories(CLI11::CLI11 SYSTEM INTERFACE ${ORVIKCRYPTO_CLI11_COPY})
endif()
