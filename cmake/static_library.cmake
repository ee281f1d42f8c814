# SPDX-License-Identifier: MIT
# orvikcrypto_static: the module's two functions for hosts that link a copy
# in, the streaming class orvikcrypto::Stream and the batch functions
# orvikcrypto::transformEach.  Those live here and not in the shared
# library, whose export table holds the two names only.
include(GNUInstallDirs)

# The module's two functions and their Result buffer (the same sources as
# the shared library's, whose Windows build adds its entry point and string
# routines, for a DLL alone), the class and the batch functions.
add_library(orvikcrypto_static STATIC
    ${PROJECT_SOURCE_DIR}/lib/exports/crypto.cpp
    ${PROJECT_SOURCE_DIR}/lib/exports/crypto_orvik.cpp
    ${PROJECT_SOURCE_DIR}/${ORVIKCRYPTO_RESULT_BUFFER_SOURCE}
    ${PROJECT_SOURCE_DIR}/lib/cxx/stream.cpp
    ${PROJECT_SOURCE_DIR}/lib/cxx/batch.cpp)
add_library(orvikcrypto::orvikcrypto_static ALIAS orvikcrypto_static)
target_include_directories(orvikcrypto_static PUBLIC
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/lib/include>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
target_compile_definitions(orvikcrypto_static PUBLIC ORVIKCRYPTO_STATIC)
target_link_libraries(orvikcrypto_static PRIVATE $<BUILD_INTERFACE:orvikcrypto_cipher>)
target_compile_options(orvikcrypto_static PRIVATE ${ORVIKCRYPTO_STRICT_WARNINGS})
# Hidden, so that a host linking this copy into a shared object of its own
# does not re-export our functions from it.
set_target_properties(orvikcrypto_static PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    POSITION_INDEPENDENT_CODE ON
    EXPORT_NAME orvikcrypto_static)
# On Windows the DLL's import library already takes orvikcrypto.lib.
if(NOT WIN32)
    set_target_properties(orvikcrypto_static PROPERTIES OUTPUT_NAME orvikcrypto)
endif()
