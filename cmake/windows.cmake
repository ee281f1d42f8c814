# SPDX-License-Identifier: MIT
# The Windows build: orvikcrypto.dll as existing hosts load it, its tests
# under Wine, and what a Windows host gets installed.  Included from the
# top-level CMakeLists.txt once the module target (and any static copy of
# its sources) is defined, and only for WIN32 (the mingw-w64 toolchains in
# cmake/toolchains/): the sources added here belong to the DLL alone.

if(NOT MINGW)
    message(FATAL_ERROR "The Windows module is built with mingw-w64 (cmake/toolchains/)")
endif()

if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(ORVIKCRYPTO_WINDOWS_ARCH x64)
    set(ORVIKCRYPTO_MINGW_ARCH x86-64)
    set(ORVIKCRYPTO_LLVM_MACHINE i386:x86-64)
    set(ORVIKCRYPTO_OBJDUMP_MACHINE x86-64)
    set(ORVIKCRYPTO_ENTRY_SYMBOL orvikcryptoDllEntry)
else()
    set(ORVIKCRYPTO_WINDOWS_ARCH x86)
    set(ORVIKCRYPTO_MINGW_ARCH i686)
    set(ORVIKCRYPTO_LLVM_MACHINE i386)
    set(ORVIKCRYPTO_OBJDUMP_MACHINE i386)
    # A __stdcall name, decorated the 32-bit way.
    set(ORVIKCRYPTO_ENTRY_SYMBOL _orvikcryptoDllEntry@12)
endif()

# The module and the test programs share one folder, as on a Windows host:
# the loader finds the DLL next to the program that needs it.  The folder is
# this project's own, not the top of a parent's build tree; a parent that
# chose a folder for its programs gets the DLL there, next to them.
if(NOT CMAKE_RUNTIME_OUTPUT_DIRECTORY)
    set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
endif()
set_target_properties(orvikcrypto PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})

# Test programs and examples carry their C++ runtime inside, so that Wine
# (or a Windows host) needs no MinGW DLLs next to them.
string(APPEND CMAKE_EXE_LINKER_FLAGS " -static")

# --- MSVCRT.dll's operator new ---------------------------------------------
# MinGW's msvcrt import library has the C runtime only; the MSVC-mangled
# C++ entry comes from an import library of our own.
find_program(ORVIKCRYPTO_DLLTOOL NAMES ${CMAKE_DLLTOOL} ${ORVIKCRYPTO_MINGW_TRIPLE}-dlltool dlltool)
if(NOT ORVIKCRYPTO_DLLTOOL)
    message(FATAL_ERROR "dlltool of the mingw-w64 binutils not found")
endif()
set(ORVIKCRYPTO_MSVCRT_DEF ${PROJECT_SOURCE_DIR}/lib/exports/msvcrt-${ORVIKCRYPTO_WINDOWS_ARCH}.def)
set(ORVIKCRYPTO_MSVCRT_IMPLIB ${PROJECT_BINARY_DIR}/libmsvcrt_cxx.a)
# dlltool builds its import symbols' names from the -l name: a relative one
# keeps the build folder's path out of the DLL.
add_custom_command(OUTPUT ${ORVIKCRYPTO_MSVCRT_IMPLIB}
    COMMAND ${ORVIKCRYPTO_DLLTOOL} -d ${ORVIKCRYPTO_MSVCRT_DEF} -l libmsvcrt_cxx.a
    WORKING_DIRECTORY ${PROJECT_BINARY_DIR}
    DEPENDS ${ORVIKCRYPTO_MSVCRT_DEF}
    COMMENT "Import library for MSVCRT.dll's operator new")
add_custom_target(orvikcrypto_msvcrt_implib DEPENDS ${ORVIKCRYPTO_MSVCRT_IMPLIB})
add_library(orvikcrypto_msvcrt INTERFACE)
target_link_libraries(orvikcrypto_msvcrt INTERFACE ${ORVIKCRYPTO_MSVCRT_IMPLIB})
add_dependencies(orvikcrypto_msvcrt orvikcrypto_msvcrt_implib)

# --- The module -------------------------------------------------------------
# No C runtime start-up, no libgcc, no libstdc++: the only import left is
# MSVCRT.dll's operator new.  The module brings its own entry point and the
# three string routines the compiler calls (exports/string_routines.cpp).
target_sources(orvikcrypto PRIVATE
    lib/exports/dll_entry.cpp
    lib/exports/string_routines.cpp
    lib/exports/orvikcrypto.def)
set_source_files_properties(lib/exports/string_routines.cpp PROPERTIES COMPILE_OPTIONS -ffreestanding)
target_link_libraries(orvikcrypto PRIVATE orvikcrypto_msvcrt)
# Nothing in the module throws or asks for a type at run time; without the
# two, no reference to libstdc++'s personality routine or typeinfo remains.
target_compile_options(orvikcrypto PRIVATE -fno-exceptions -fno-rtti)
if(ORVIKCRYPTO_WINDOWS_ARCH STREQUAL x86)
    # 32-bit unwind tables are DWARF .eh_frame that only libgcc's start-up
    # would register; nothing reads them here.  (x64 keeps its .pdata: that
    # is how Windows itself walks the stack.)
    target_compile_options(orvikcrypto PRIVATE -fno-asynchronous-unwind-tables)
endif()
target_link_options(orvikcrypto PRIVATE
    -nostdlib
    -Wl,--entry,${ORVIKCRYPTO_ENTRY_SYMBOL}
    # The same sources give the same file: no link time in the header.
    -Wl,--no-insert-timestamp)
set_target_properties(orvikcrypto PROPERTIES
    PREFIX ""
    # The import library keeps MinGW's name, so -lorvikcrypto finds it.
    IMPORT_PREFIX lib
    IMPORT_SUFFIX .dll.a)

# A static copy of the module, where the build makes one, allocates the same
# way and needs the same import library.
if(TARGET orvikcrypto_static)
    target_link_libraries(orvikcrypto_static PRIVATE $<BUILD_INTERFACE:orvikcrypto_msvcrt>)
endif()

# The same exports, for MSVC's linker.  llvm-dlltool writes the short import
# format, which link.exe accepts under /SAFESEH; GNU dlltool's long format
# lacks the safe exception handler table there.
find_program(ORVIKCRYPTO_LLVM_DLLTOOL NAMES llvm-dlltool llvm-dlltool-16 llvm-dlltool-15 llvm-dlltool-14)
if(NOT ORVIKCRYPTO_LLVM_DLLTOOL)
    message(FATAL_ERROR "llvm-dlltool not found (Debian package llvm); it writes orvikcrypto.lib")
endif()
set(ORVIKCRYPTO_MSVC_IMPLIB ${PROJECT_BINARY_DIR}/orvikcrypto.lib)
add_custom_command(OUTPUT ${ORVIKCRYPTO_MSVC_IMPLIB}
    COMMAND ${ORVIKCRYPTO_LLVM_DLLTOOL} -m ${ORVIKCRYPTO_LLVM_MACHINE}
        -d ${PROJECT_SOURCE_DIR}/lib/exports/orvikcrypto.def -l ${ORVIKCRYPTO_MSVC_IMPLIB}
    DEPENDS ${PROJECT_SOURCE_DIR}/lib/exports/orvikcrypto.def
    COMMENT "MSVC import library orvikcrypto.lib")
add_custom_target(orvikcrypto_msvc_implib ALL DEPENDS ${ORVIKCRYPTO_MSVC_IMPLIB})

# --- Version resources -----------------------------------------------------
# orvikcrypto_version_resource(TARGET FILE DESCRIPTION VFT_DLL|VFT_APP
# [MANIFEST]): a VERSIONINFO resource for FILE, from project()'s version, and
# with MANIFEST the program's manifest (cli/orvikcrypto.exe.manifest).
function(orvikcrypto_version_resource target file description type)
    set(ORVIKCRYPTO_RC_FILE ${file})
    set(ORVIKCRYPTO_RC_DESCRIPTION ${description})
    set(ORVIKCRYPTO_RC_TYPE ${type})
    set(ORVIKCRYPTO_RC_MANIFEST "")
    if(ARGV4 STREQUAL "MANIFEST")
        # 1: the manifest a process is created with; 24: RT_MANIFEST.
        set(ORVIKCRYPTO_RC_MANIFEST "1 24 \"${PROJECT_SOURCE_DIR}/cli/orvikcrypto.exe.manifest\"")
        set_property(SOURCE ${PROJECT_BINARY_DIR}/${target}.rc APPEND PROPERTY OBJECT_DEPENDS
            ${PROJECT_SOURCE_DIR}/cli/orvikcrypto.exe.manifest)
    endif()
    configure_file(${PROJECT_SOURCE_DIR}/cmake/version_info.rc.in ${PROJECT_BINARY_DIR}/${target}.rc @ONLY)
    target_sources(${target} PRIVATE ${PROJECT_BINARY_DIR}/${target}.rc)
endfunction()
orvikcrypto_version_resource(orvikcrypto orvikcrypto.dll "orvikcrypto module: RC4 text and buffer transform" VFT_DLL)

# --- What a Windows host gets ----------------------------------------------
# orvikcrypto_windows_text(SOURCE NAME DESTINATION): installs SOURCE as NAME
# in DESTINATION, its line ends CRLF.
function(orvikcrypto_windows_text source name destination)
    file(READ ${source} text)
    string(REPLACE "\r\n" "\n" text "${text}")
    string(REPLACE "\n" "\r\n" text "${text}")
    set(copy ${PROJECT_BINARY_DIR}/windows-text/${destination}/${name})
    file(WRITE ${copy} "${text}")
    set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
    install(FILES ${copy} DESTINATION ${destination})
endfunction()

# The DLL, its import libraries, the module-definition file, the header, the
# license, the README and the Windows guide, which lists them: nothing else.  The static
# library stays out: it allocates from MSVCRT.dll through the import library
# built above, which a host would need too, and hosts of the module load
# the DLL.
if(ORVIKCRYPTO_INSTALL)
    include(GNUInstallDirs)
    install(TARGETS orvikcrypto
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
    install(FILES
        ${ORVIKCRYPTO_MSVC_IMPLIB}
        ${PROJECT_SOURCE_DIR}/lib/exports/orvikcrypto.def
        DESTINATION ${CMAKE_INSTALL_LIBDIR})
    install(FILES ${PROJECT_SOURCE_DIR}/lib/include/orvikcrypto.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
    # The texts go with Windows line ends, which every Windows editor shows.
    orvikcrypto_windows_text(${PROJECT_SOURCE_DIR}/README.md README.md .)
    orvikcrypto_windows_text(${PROJECT_SOURCE_DIR}/LICENSE LICENSE .)
    orvikcrypto_windows_text(${PROJECT_SOURCE_DIR}/CHANGELOG.md CHANGELOG.md .)
    orvikcrypto_windows_text(${PROJECT_SOURCE_DIR}/docs/windows.md windows.md docs)
    if(ORVIKCRYPTO_BUILD_TOOL)
        orvikcrypto_windows_text(${PROJECT_SOURCE_DIR}/docs/tool.md tool.md docs)
        # The tool links CLI11 and mingw-w64's runtime and winpthreads in:
        # their licenses ask for their notices beside ours.  Debian's copyright
        # files hold them.
        find_file(ORVIKCRYPTO_CLI11_LICENSE copyright PATHS /usr/share/doc/libcli11-dev NO_DEFAULT_PATH
            NO_CMAKE_FIND_ROOT_PATH DOC "CLI11's license text, shipped beside orvikcrypto.exe")
        find_file(ORVIKCRYPTO_MINGW_LICENSE copyright
            PATHS /usr/share/doc/mingw-w64-${ORVIKCRYPTO_MINGW_ARCH}-dev /usr/share/doc/mingw-w64-common NO_DEFAULT_PATH
            NO_CMAKE_FIND_ROOT_PATH DOC "mingw-w64's license texts (runtime, winpthreads), shipped beside orvikcrypto.exe")
        if(NOT ORVIKCRYPTO_CLI11_LICENSE OR NOT ORVIKCRYPTO_MINGW_LICENSE)
            message(FATAL_ERROR "The license texts of CLI11 and mingw-w64 go beside orvikcrypto.exe: set "
                "ORVIKCRYPTO_CLI11_LICENSE and ORVIKCRYPTO_MINGW_LICENSE to them (Debian: libcli11-dev, mingw-w64-*-dev)")
        endif()
        orvikcrypto_windows_text(${ORVIKCRYPTO_CLI11_LICENSE} LICENSE.CLI11.txt .)
        orvikcrypto_windows_text(${ORVIKCRYPTO_MINGW_LICENSE} LICENSE.mingw-w64.txt .)
    endif()

    # CPack's settings are global: a parent project keeps its own.
    if(PROJECT_IS_TOP_LEVEL)
        set(CPACK_GENERATOR ZIP)
        set(CPACK_PACKAGE_FILE_NAME ${PROJECT_NAME}-${PROJECT_VERSION}-windows-${ORVIKCRYPTO_WINDOWS_ARCH})
        set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
        include(CPack)
    endif()
endif()
