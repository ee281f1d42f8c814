# SPDX-License-Identifier: MIT
# cmake --install: the headers, the shared and static libraries, the tool,
# a CMake package (find_package(orvikcrypto CONFIG), targets
# orvikcrypto::orvikcrypto and orvikcrypto::orvikcrypto_static) and a
# pkg-config file.  Every version comes from project().
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(ORVIKCRYPTO_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/orvikcrypto)

install(FILES lib/include/orvikcrypto.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES lib/include/orvikcrypto/stream.hpp lib/include/orvikcrypto/batch.hpp DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/orvikcrypto)

install(TARGETS orvikcrypto orvikcrypto_static EXPORT orvikcryptoTargets
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
    INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
if(TARGET orvikcrypto_tool)
    install(TARGETS orvikcrypto_tool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    install(FILES ${PROJECT_BINARY_DIR}/cli/orvikcrypto.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    install(FILES cli/completion/orvikcrypto.bash DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME orvikcrypto)
    install(FILES cli/completion/_orvikcrypto DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/site-functions)
endif()

install(EXPORT orvikcryptoTargets
    NAMESPACE orvikcrypto::
    DESTINATION ${ORVIKCRYPTO_INSTALL_CMAKEDIR})
configure_package_config_file(cmake/orvikcryptoConfig.cmake.in
    ${PROJECT_BINARY_DIR}/orvikcryptoConfig.cmake
    INSTALL_DESTINATION ${ORVIKCRYPTO_INSTALL_CMAKEDIR})
# Within a major version the two functions and the Stream class only grow.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/orvikcryptoConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
install(FILES
    ${PROJECT_BINARY_DIR}/orvikcryptoConfig.cmake
    ${PROJECT_BINARY_DIR}/orvikcryptoConfigVersion.cmake
    DESTINATION ${ORVIKCRYPTO_INSTALL_CMAKEDIR})

# The pkg-config file finds its prefix from where it lies, so that an
# install into another prefix (cmake --install --prefix, DESTDIR, a moved
# tree) still points at its own files.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}" OR IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
    set(ORVIKCRYPTO_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
    set(ORVIKCRYPTO_PC_LIBDIR "${CMAKE_INSTALL_FULL_LIBDIR}")
    set(ORVIKCRYPTO_PC_INCLUDEDIR "${CMAKE_INSTALL_FULL_INCLUDEDIR}")
else()
    file(RELATIVE_PATH orvikcrypto_pc_up "/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/")
    string(REGEX REPLACE "/$" "" orvikcrypto_pc_up "${orvikcrypto_pc_up}")
    set(ORVIKCRYPTO_PC_PREFIX "\${pcfiledir}/${orvikcrypto_pc_up}")
    set(ORVIKCRYPTO_PC_LIBDIR "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
    set(ORVIKCRYPTO_PC_INCLUDEDIR "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
endif()
configure_file(cmake/orvikcrypto.pc.in ${PROJECT_BINARY_DIR}/orvikcrypto.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/orvikcrypto.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
