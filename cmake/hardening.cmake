# SPDX-License-Identifier: MIT
# Every ELF file we ship is built as Debian builds a package with
# dpkg-buildflags' hardening=+all: a stack protector on every function with
# an array or an address-taken local, glibc's checked string and stdio calls
# (_FORTIFY_SOURCE=2), all relocations read-only after load (-z relro -z
# now), and the tool position-independent.  -fcf-protection is left out: on
# Debian 12 the start files carry no CET marking, so the linked files would
# not carry it either.
#
# The Windows DLL, which has no C runtime to take __stack_chk_fail from,
# gets what a Windows loader enforces instead: ASLR and DEP, and for x64
# the whole 64-bit address range for ASLR (tests/check_pe_tables.sh); the
# Windows tool gets the stack protector as well.
#
# Included at the end of the top-level CMakeLists.txt, once every target
# below exists.  The flags stay private to our targets: a parent project's
# own flags and targets are untouched.
option(ORVIKCRYPTO_HARDENING "Build the shipped files with Debian's hardening flags (Linux) or ASLR and DEP (Windows)" ON)

if(NOT ORVIKCRYPTO_HARDENING)
    return()
endif()

if(WIN32 AND MINGW)
    target_link_options(orvikcrypto PRIVATE LINKER:--dynamicbase LINKER:--nxcompat)
    if(CMAKE_SIZEOF_VOID_P EQUAL 8)
        target_link_options(orvikcrypto PRIVATE LINKER:--high-entropy-va)
    endif()
    # The tool has a C runtime, and links mingw-w64's libssp in statically
    # for the stack protector's check.
    if(TARGET orvikcrypto_tool)
        target_compile_options(orvikcrypto_tool PRIVATE -fstack-protector-strong)
        target_link_options(orvikcrypto_tool PRIVATE -fstack-protector-strong)
    endif()
    return()
endif()

if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux" OR NOT CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    return()
endif()

include(CheckPIESupported)
check_pie_supported(LANGUAGES C CXX)

# _FORTIFY_SOURCE does nothing without optimisation (glibc warns, which
# -Werror turns into a failure), so it goes with the optimising build types
# only; and a caller who sets it already, as dpkg-buildflags does, keeps
# that value rather than meeting a second definition.
set(orvikcrypto_fortify "")
if(NOT " ${CMAKE_C_FLAGS} ${CMAKE_CXX_FLAGS}" MATCHES "_FORTIFY_SOURCE")
    set(orvikcrypto_fortify "$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:_FORTIFY_SOURCE=2>")
endif()

# The library, its static copy, the tool (and the codecs linked into it),
# and the two database modules.  The Python module is built by setup.py
# with the flags of the python3 that builds it; Debian's carries these.
foreach(orvikcrypto_target IN ITEMS orvikcrypto orvikcrypto_static orvikcrypto_codec orvikcrypto_tool
                                    orvikcrypto_sqlite orvikcrypto_postgres)
    if(NOT TARGET ${orvikcrypto_target})
        continue()
    endif()
    target_compile_options(${orvikcrypto_target} PRIVATE -fstack-protector-strong)
    target_compile_definitions(${orvikcrypto_target} PRIVATE ${orvikcrypto_fortify})
    get_target_property(orvikcrypto_type ${orvikcrypto_target} TYPE)
    if(orvikcrypto_type STREQUAL "EXECUTABLE")
        # The library and the database modules bind now already (for the
        # key wipe's sake, where they are defined); the tool needs it here.
        set_target_properties(${orvikcrypto_target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
        target_link_options(${orvikcrypto_target} PRIVATE LINKER:-z,relro LINKER:-z,now)
    elseif(orvikcrypto_type STREQUAL "STATIC_LIBRARY")
        set_target_properties(${orvikcrypto_target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    endif()
endforeach()
