# The flags a distribution builds with: Debian's dpkg-buildflags with all of its hardening (stack
# protector, _FORTIFY_SOURCE, format checks, -z relro -z now) and PIE, and file prefix maps that
# keep the build's folders out of the files, so that two builds of one commit in two folders give
# the same bytes.
#
# A package build hands the flags in itself (dh exports dpkg-buildflags' CXXFLAGS and LDFLAGS, with
# the maintainer's options) and turns QUORVANE_DPKG_BUILDFLAGS off, so that CMake does not ask
# dpkg-buildflags a second time, with options of its own.
#
# dpkg-buildflags's optimisation and debug flags are left out (the build type chooses them), and so
# is its own file prefix map, which names whatever folder cmake happens to run in. Debug builds skip
# the hardening (_FORTIFY_SOURCE needs an optimising build); the cross build and the fuzz build
# (clang with the sanitizers) keep their own flags.
if(CMAKE_CROSSCOMPILING OR QUORVANE_FUZZ)
    return()
endif()

set(CMAKE_POSITION_INDEPENDENT_CODE ON)
include(CheckPIESupported)
check_pie_supported()

# The build folder's map comes last: that folder may lie inside the source folder, and GCC applies
# the last map that matches.
add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}=. -ffile-prefix-map=${PROJECT_BINARY_DIR}=build)

option(QUORVANE_DPKG_BUILDFLAGS "Take Debian's hardening flags from dpkg-buildflags (off where the caller hands them in)" ON)
if(CMAKE_BUILD_TYPE STREQUAL "Debug")
    return()
endif()
if(QUORVANE_DPKG_BUILDFLAGS)
    find_program(QUORVANE_DPKG_BUILDFLAGS_PROGRAM dpkg-buildflags)
endif()
if(QUORVANE_DPKG_BUILDFLAGS AND QUORVANE_DPKG_BUILDFLAGS_PROGRAM)
    foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
        execute_process(
            COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                    ${QUORVANE_DPKG_BUILDFLAGS_PROGRAM} --get ${kind}
            OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
        separate_arguments(flags UNIX_COMMAND "${flags}")
        list(FILTER flags EXCLUDE REGEX "^(-g[0-9]*|-O[0-9sgz]?|-ffile-prefix-map=.*)$")
        if(kind STREQUAL "LDFLAGS")
            add_link_options(${flags})
        else()
            add_compile_options(${flags})
        endif()
        list(APPEND quorvane_hardening ${flags})
    endforeach()
    message(STATUS "Debian's build flags: ${quorvane_hardening}")
elseif(QUORVANE_DPKG_BUILDFLAGS)
    message(WARNING "dpkg-buildflags not found (package dpkg-dev): the build is not hardened")
endif()
# Debian 13's dpkg-buildflags adds these two to all hardening (features "stackclash" and "branch");
# Debian 12's does not yet, while its hardening-check already looks for both. Added where the
# compiler has them (control flow protection is x86's) and the flags do not name them already.
include(CheckCXXCompilerFlag)
foreach(flag -fstack-clash-protection -fcf-protection)
    string(MAKE_C_IDENTIFIER "QUORVANE_HAS${flag}" supported)
    check_cxx_compiler_flag(${flag} ${supported})
    if(${supported} AND NOT " ${CMAKE_CXX_FLAGS} " MATCHES " ${flag}[= ]")
        add_compile_options(${flag})
        message(STATUS "Added ${flag}")
    endif()
endforeach()
