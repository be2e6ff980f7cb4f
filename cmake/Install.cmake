# Installing Quorvane as a desktop program, and its Debian package.
#
# The program looks for its language files, licence and assessment tool beside its own file, so
# they are installed together into one program folder, <prefix>/lib/quorvane/, as build/bin/ has
# them. <prefix>/bin/quorvane is a relative link to the executable (the program resolves links to
# find its folder). Around it: the .desktop entry, the icon in the hicolor theme (SVG and PNG
# sizes) and the AppStream metadata, all named after the application id; the polkit action that
# lets "Run as Administrator" bring up the elevated program on the user's display; the man page,
# the copyright and the changelog.

set(QUORVANE_MAINTAINER "DRELLIN <support@quorvane.example.com>" CACHE STRING
    "Maintainer of the Debian package")


set(QUORVANE_INSTALL_PROGRAM_DIR lib/quorvane)
set(QUORVANE_INSTALL_BIN_DIR bin)
set(QUORVANE_ICON_SIZES 16 24 32 48 64 128 256)

# The package installs under /usr; the polkit action names the program by that path, which is the
# one pkexec is handed (the program's own file, links resolved).
set(QUORVANE_PACKAGE_PREFIX /usr)
set(QUORVANE_POLKIT_EXEC_PATH ${QUORVANE_PACKAGE_PREFIX}/${QUORVANE_INSTALL_PROGRAM_DIR}/quorvane)

set(linux_dir ${CMAKE_BINARY_DIR}/linux)
configure_file(${PROJECT_SOURCE_DIR}/resources/linux/quorvane.desktop.in
               ${linux_dir}/${QUORVANE_APP_ID}.desktop @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/resources/linux/quorvane.metainfo.xml.in
               ${linux_dir}/${QUORVANE_APP_ID}.metainfo.xml @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/resources/linux/quorvane.policy.in
               ${linux_dir}/${QUORVANE_APP_ID}.policy @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/resources/linux/quorvane.1.in ${linux_dir}/quorvane.1 @ONLY)
string(SUBSTRING "${QUORVANE_RELEASE_DATE}" 0 4 QUORVANE_RELEASE_YEAR)
configure_file(${PROJECT_SOURCE_DIR}/resources/linux/copyright.in ${linux_dir}/copyright @ONLY)
# The changelog's date line is in the RFC 2822 form Debian wants, from the release date.
execute_process(COMMAND date -u -R -d "${QUORVANE_RELEASE_DATE} 12:00:00"
                OUTPUT_VARIABLE QUORVANE_RELEASE_DATE_RFC2822 OUTPUT_STRIP_TRAILING_WHITESPACE)
configure_file(${PROJECT_SOURCE_DIR}/resources/linux/changelog.in ${linux_dir}/changelog @ONLY)
execute_process(COMMAND date -u -d "${QUORVANE_RELEASE_DATE} 12:00:00" +%s
                OUTPUT_VARIABLE QUORVANE_RELEASE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE)

# Debian keeps man pages and changelogs compressed, without a time stamp in the gzip header.
set(linux_gz)
foreach(name quorvane.1 changelog)
    add_custom_command(OUTPUT ${linux_dir}/${name}.gz
        COMMAND gzip -9nc ${linux_dir}/${name} > ${linux_dir}/${name}.gz
        DEPENDS ${linux_dir}/${name}
        COMMENT "Compressing ${name}"
        VERBATIM)
    list(APPEND linux_gz ${linux_dir}/${name}.gz)
endforeach()
add_custom_target(quorvane_linux_docs ALL DEPENDS ${linux_gz})

# The link that bin/ receives, made here so that it installs as a link.
file(MAKE_DIRECTORY ${linux_dir}/bin)
file(CREATE_LINK ../${QUORVANE_INSTALL_PROGRAM_DIR}/quorvane ${linux_dir}/bin/quorvane SYMBOLIC)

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
    install(FILES ${png} DESTINATION share/icons/hicolor/${size}x${size}/apps)
endforeach()
add_custom_target(quorvane_icons ALL DEPENDS ${icon_pngs})

install(TARGETS quorvane RUNTIME DESTINATION ${QUORVANE_INSTALL_PROGRAM_DIR})
if(TARGET memassess)
    install(TARGETS memassess RUNTIME DESTINATION ${QUORVANE_INSTALL_PROGRAM_DIR})
    # On the path too, under a name no other package's tool has, with its manual page.
    file(CREATE_LINK ../${QUORVANE_INSTALL_PROGRAM_DIR}/memassess ${linux_dir}/bin/quorvane-memassess SYMBOLIC)
    install(FILES ${linux_dir}/bin/quorvane-memassess DESTINATION ${QUORVANE_INSTALL_BIN_DIR})
    install(FILES ${QUORVANE_MEMASSESS_MANPAGE} DESTINATION share/man/man1)
endif()
install(DIRECTORY ${PROJECT_SOURCE_DIR}/data/Languages DESTINATION ${QUORVANE_INSTALL_PROGRAM_DIR})
install(FILES ${PROJECT_SOURCE_DIR}/data/license.txt DESTINATION ${QUORVANE_INSTALL_PROGRAM_DIR})
install(FILES ${linux_dir}/bin/quorvane DESTINATION ${QUORVANE_INSTALL_BIN_DIR})
install(FILES ${linux_dir}/${QUORVANE_APP_ID}.desktop DESTINATION share/applications)
install(FILES ${linux_dir}/${QUORVANE_APP_ID}.metainfo.xml DESTINATION share/metainfo)
install(FILES ${icon_svg} DESTINATION share/icons/hicolor/scalable/apps RENAME ${QUORVANE_APP_ID}.svg)
install(FILES ${linux_dir}/${QUORVANE_APP_ID}.policy DESTINATION share/polkit-1/actions)
install(FILES ${linux_dir}/quorvane.1.gz DESTINATION share/man/man1)
install(FILES ${linux_dir}/copyright ${linux_dir}/changelog.gz DESTINATION share/doc/quorvane)

# The Debian package: `cpack` in the build folder writes quorvane_<version>_<arch>.deb, with the
# binaries stripped (the debug information stays in the build folder).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvane)
set(CPACK_PACKAGE_VENDOR ${QUORVANE_COMPANY_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX ${QUORVANE_PACKAGE_PREFIX})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${QUORVANE_MAINTAINER})
# The licence forbids selling and changing the program's files: not free in Debian's sense.
set(CPACK_DEBIAN_PACKAGE_SECTION non-free/utils)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://${QUORVANE_WEB_HOST}/")
# The synopsis, then the long description: one text with its own line breaks (CPack indents each
# line), so that no line is too long and no list separator slips in.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION [=[desktop memory benchmark
Quorvane shows the machine's total and available memory, measures how fast
it fills fresh memory (MiB/s, page faults included) and runs a memory
bandwidth assessment (bytes read plus written per second). It exports the
results as text, shares them, and checks for updates, which can be turned
off.]=])
# The libraries come from dpkg-shlibdeps. Beside them: Qt's platform plugins, without which no
# window opens (libqt6gui6 only recommends them), and the Tahoma face the windows are laid out for
# (loaded as a font, not linked). Recommended: Qt's Wayland plugin, the desktop's opener for links
# (Qt hands them to xdg-open outside a sandbox), pkexec for "Run as Administrator", which says
# so when it is missing, and the system's CAs, against which the update check and the feedback
# verify the maker's service (Qt's TLS back end, unlike libcurl, does not recommend them itself).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, fonts-wine")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland, xdg-utils, pkexec, ca-certificates")
# The package's time stamps: see the file.
configure_file(${PROJECT_SOURCE_DIR}/cmake/CPackProjectConfig.cmake.in ${CMAKE_BINARY_DIR}/CPackProjectConfig.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/CPackProjectConfig.cmake)
include(CPack)
