# Installing Quorvane as a desktop program, with GNUInstallDirs' folders under any prefix.
#
# The program, its web module and its assessment tool are installed together into one program
# folder, <libexecdir>/quorvane/, since the program loads the module and runs the tool from beside
# its own file;
# <bindir>/quorvane and <bindir>/quorvane-memassess are relative links to them (the program resolves
# links to find its folder). The data that is the same on every architecture (Languages/,
# license.txt) goes to <datadir>/quorvane/, which the program finds at its fixed place from the
# program folder. Around them: the .desktop entry, the icon in the hicolor theme (SVG and PNG sizes)
# and the AppStream metadata, all named after the application id; the polkit action that lets "Run
# as Administrator" bring up the elevated program on the user's display; the manual pages. The
# Debian package (debian/) adds its copyright and changelog.

set(QUORVANE_INSTALL_PROGRAM_DIR ${CMAKE_INSTALL_LIBEXECDIR}/quorvane)
set(QUORVANE_INSTALL_DATA_DIR ${CMAKE_INSTALL_DATADIR}/quorvane)
set(QUORVANE_ICON_SIZES 16 24 32 48 64 128 256)
foreach(dir PROGRAM DATA)
    if(IS_ABSOLUTE ${QUORVANE_INSTALL_${dir}_DIR})
        set(QUORVANE_INSTALL_FULL_${dir}_DIR ${QUORVANE_INSTALL_${dir}_DIR})
    else()
        set(QUORVANE_INSTALL_FULL_${dir}_DIR ${CMAKE_INSTALL_PREFIX}/${QUORVANE_INSTALL_${dir}_DIR})
    endif()
endforeach()
# The installed program finds its data from its own folder, and knows that folder for its own: it
# keeps no files there (see the data folder's choice).
file(RELATIVE_PATH quorvane_data_from_program ${QUORVANE_INSTALL_FULL_PROGRAM_DIR} ${QUORVANE_INSTALL_FULL_DATA_DIR})
file(RELATIVE_PATH quorvane_program_from_bin ${CMAKE_INSTALL_FULL_BINDIR} ${QUORVANE_INSTALL_FULL_PROGRAM_DIR})
target_compile_definitions(quorvane_core PRIVATE
    QUORVANE_INSTALLED_DATA_FROM_PROGRAM="${quorvane_data_from_program}"
    QUORVANE_INSTALLED_PROGRAM_DIR="${QUORVANE_INSTALL_FULL_PROGRAM_DIR}")

# The polkit action names the program by its installed path, the one pkexec is handed (the
# program's own file, links resolved).
set(QUORVANE_POLKIT_EXEC_PATH ${QUORVANE_INSTALL_FULL_PROGRAM_DIR}/quorvane)

set(linux_dir ${CMAKE_BINARY_DIR}/linux)
configure_file(${PROJECT_SOURCE_DIR}/resources/linux/quorvane.desktop.in
               ${linux_dir}/${QUORVANE_APP_ID}.desktop @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/resources/linux/quorvane.metainfo.xml.in
               ${linux_dir}/${QUORVANE_APP_ID}.metainfo.xml @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/resources/linux/quorvane.policy.in
               ${linux_dir}/${QUORVANE_APP_ID}.policy @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/resources/linux/quorvane.1.in ${linux_dir}/quorvane.1 @ONLY)

# Manual pages are kept compressed, without a time stamp in the gzip header.
add_custom_command(OUTPUT ${linux_dir}/quorvane.1.gz
    COMMAND gzip -9nc ${linux_dir}/quorvane.1 > ${linux_dir}/quorvane.1.gz
    DEPENDS ${linux_dir}/quorvane.1
    COMMENT "Compressing quorvane.1"
    VERBATIM)
add_custom_target(quorvane_linux_docs ALL DEPENDS ${linux_dir}/quorvane.1.gz)

# The links that bin/ receives, made here so that they install as links.
file(MAKE_DIRECTORY ${linux_dir}/bin)
file(CREATE_LINK ${quorvane_program_from_bin}/quorvane ${linux_dir}/bin/quorvane SYMBOLIC)

# The icon's fixed sizes, drawn from the SVG at build time. The smallest sizes have pictures of
# their own (quorvane-<size>.svg), drawn on that size's pixel grid: scaled down, the big picture's
# thin lines and small gaps fall between pixels and blur.
set(icon_svg ${PROJECT_SOURCE_DIR}/resources/icons/quorvane.svg)
set(icon_pngs)
foreach(size IN LISTS QUORVANE_ICON_SIZES)
    set(png ${linux_dir}/icons/${size}x${size}/${QUORVANE_APP_ID}.png)
    set(picture ${PROJECT_SOURCE_DIR}/resources/icons/quorvane-${size}.svg)
    if(NOT EXISTS ${picture})
        set(picture ${icon_svg})
    endif()
    add_custom_command(OUTPUT ${png}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${linux_dir}/icons/${size}x${size}
        COMMAND svgicon ${picture} ${size} ${png}
        DEPENDS svgicon ${picture}
        COMMENT "Drawing the ${size}x${size} icon"
        VERBATIM)
    list(APPEND icon_pngs ${png})
    install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
add_custom_target(quorvane_icons ALL DEPENDS ${icon_pngs})

install(TARGETS quorvane RUNTIME DESTINATION ${QUORVANE_INSTALL_PROGRAM_DIR})
# The web exchange's module beside the program, where it looks for it at its first request.
install(TARGETS quorvane_webmodule LIBRARY DESTINATION ${QUORVANE_INSTALL_PROGRAM_DIR})
if(TARGET memassess)
    install(TARGETS memassess RUNTIME DESTINATION ${QUORVANE_INSTALL_PROGRAM_DIR})
    # On the path too, under a name no other package's tool has, with its manual page.
    file(CREATE_LINK ${quorvane_program_from_bin}/memassess ${linux_dir}/bin/quorvane-memassess SYMBOLIC)
    install(FILES ${linux_dir}/bin/quorvane-memassess DESTINATION ${CMAKE_INSTALL_BINDIR})
    install(FILES ${QUORVANE_MEMASSESS_MANPAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
install(DIRECTORY ${PROJECT_SOURCE_DIR}/data/Languages DESTINATION ${QUORVANE_INSTALL_DATA_DIR})
install(FILES ${PROJECT_SOURCE_DIR}/data/license.txt DESTINATION ${QUORVANE_INSTALL_DATA_DIR})
install(FILES ${linux_dir}/bin/quorvane DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${linux_dir}/${QUORVANE_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${linux_dir}/${QUORVANE_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${icon_svg} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME ${QUORVANE_APP_ID}.svg)
install(FILES ${linux_dir}/${QUORVANE_APP_ID}.policy DESTINATION ${CMAKE_INSTALL_DATADIR}/polkit-1/actions)
install(FILES ${linux_dir}/quorvane.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
