# Cross build for Windows with Debian's mingw-w64 (posix threads, for std::thread), its tests run
# under Wine:
#   cmake --preset windows
# With Qt for Windows in its cache (scripts/qt-windows.sh builds it) this is the whole program and
# its tests; without it, the Qt-free platform layer and its tests alone.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(QUORVANE_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${QUORVANE_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QUORVANE_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${QUORVANE_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${QUORVANE_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Qt for Windows from the cache folder scripts/qt-windows.sh keeps it in (QUORVANE_QT_WINDOWS names
# another one): host/ has the build machine's moc, rcc and uic, mingw/ the Windows libraries.
if(NOT DEFINED QUORVANE_QT_WINDOWS)
    execute_process(COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/../scripts/qt-windows.sh --where
                    OUTPUT_VARIABLE quorvane_qt_where OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(quorvane_qt_where AND EXISTS ${quorvane_qt_where}/.complete)
        set(QUORVANE_QT_WINDOWS ${quorvane_qt_where} CACHE PATH "Qt for Windows (host/ and mingw/)")
    else()
        set(QUORVANE_QT_WINDOWS "" CACHE PATH "Qt for Windows (host/ and mingw/)")
    endif()
endif()
if(QUORVANE_QT_WINDOWS)
    list(APPEND CMAKE_FIND_ROOT_PATH ${QUORVANE_QT_WINDOWS}/mingw)
    list(APPEND CMAKE_PREFIX_PATH ${QUORVANE_QT_WINDOWS}/mingw)
    set(QT_HOST_PATH ${QUORVANE_QT_WINDOWS}/host)
endif()

# Windows programs run under 64-bit Wine, headless, without the Mono and Gecko installers.
# WINEPREFIX is set by the tests (see tests/CMakeLists.txt).
find_program(QUORVANE_WINE64 NAMES wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
find_program(QUORVANE_WINE64 NAMES wine64 wine)
