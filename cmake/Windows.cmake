# The Windows build's pieces that Linux takes from its system: the runtime and Qt's DLLs and plugins
# laid out beside the program, as the installer lays them out. Every executable of this
# build lands in that folder, the tests' too, so that each finds the DLLs and plugins beside itself.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${QUORVANE_PROGRAM_DIR})

# The GCC runtime the tool chain links (C++, unwinding, threads).
set(QUORVANE_WINDOWS_RUNTIME)
foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll} OUTPUT_VARIABLE path
                    OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT IS_ABSOLUTE "${path}")
        find_file(path_${dll} ${dll} PATHS /usr/${QUORVANE_MINGW_PREFIX}/lib NO_DEFAULT_PATH REQUIRED)
        set(path ${path_${dll}})
    endif()
    list(APPEND QUORVANE_WINDOWS_RUNTIME ${path})
endforeach()

# What the program loads from Qt: its libraries and the plugins for the windows platform, the
# Windows 11 style, SVG pictures and icons, and TLS through schannel. The tests add Qt Test and the
# offscreen platform.
set(QUORVANE_QT_WINDOWS_BIN ${QUORVANE_QT_WINDOWS}/mingw/bin)
set(QUORVANE_QT_WINDOWS_PLUGINS ${QUORVANE_QT_WINDOWS}/mingw/plugins)
set(QUORVANE_WINDOWS_QT_DLLS Qt6Core Qt6Gui Qt6Widgets Qt6Svg Qt6Network)
set(QUORVANE_WINDOWS_QT_PLUGINS platforms/qwindows styles/qmodernwindowsstyle imageformats/qsvg
    iconengines/qsvgicon tls/qschannelbackend)
set(QUORVANE_WINDOWS_TEST_QT_DLLS Qt6Test)
set(QUORVANE_WINDOWS_TEST_QT_PLUGINS platforms/qoffscreen)

# Copies the runtime, Qt's DLLs and plugins into the program's folder before <target> links.
function(quorvane_deploy_qt target)
    set(commands)
    set(outputs)
    macro(copy_to from to)
        list(APPEND commands COMMAND ${CMAKE_COMMAND} -E copy_if_different ${from} ${to})
        list(APPEND outputs ${to})
    endmacro()
    foreach(dll IN LISTS QUORVANE_WINDOWS_RUNTIME)
        get_filename_component(name ${dll} NAME)
        copy_to(${dll} ${QUORVANE_PROGRAM_DIR}/${name})
    endforeach()
    set(dlls ${QUORVANE_WINDOWS_QT_DLLS})
    set(plugins ${QUORVANE_WINDOWS_QT_PLUGINS})
    if(BUILD_TESTING)
        list(APPEND dlls ${QUORVANE_WINDOWS_TEST_QT_DLLS})
        list(APPEND plugins ${QUORVANE_WINDOWS_TEST_QT_PLUGINS})
    endif()
    foreach(dll IN LISTS dlls)
        copy_to(${QUORVANE_QT_WINDOWS_BIN}/${dll}.dll ${QUORVANE_PROGRAM_DIR}/${dll}.dll)
    endforeach()
    foreach(plugin IN LISTS plugins)
        get_filename_component(folder ${plugin} DIRECTORY)
        list(APPEND commands COMMAND ${CMAKE_COMMAND} -E make_directory ${QUORVANE_PROGRAM_DIR}/${folder})
        copy_to(${QUORVANE_QT_WINDOWS_PLUGINS}/${plugin}.dll ${QUORVANE_PROGRAM_DIR}/${plugin}.dll)
    endforeach()
    add_custom_command(OUTPUT ${outputs} ${commands}
                       COMMENT "Laying out Qt and the runtime beside the program" VERBATIM)
    add_custom_target(quorvane_windows_runtime ALL DEPENDS ${outputs})
    add_dependencies(${target} quorvane_windows_runtime)
endfunction()
