# Installing Quorvane as a desktop program, and its Debian package.
#
# The program looks for its language files, licence and assessment tool beside its own file, so
# they are installed together into one program folder, <prefix>/lib/quorvane/, as build/bin/ has
# them. <prefix>/bin/quorvane is a relative link to the executable (the program resolves links to
# find its folder). Around it: the .desktop entry, the icon in the hicolor theme (SVG and PNG
# sizes) and the AppStream metadata, all named after the application id.

set(QUORVANE_APP_ID "com.example.quorvane" CACHE STRING
    "Reverse-DNS application id: name of the .desktop file, the icon and the AppStream component")
set(QUORVANE_MAINTAINER "DRELLIN <support@quorvane.example.com>" CACHE STRING
    "Maintainer of the Debian package")

# The desktop matches the running program's windows to its entry and icon by this id.
target_compile_definitions(quorvane PRIVATE QUORVANE_APP_ID="${QUORVANE_APP_ID}")

set(QUORVANE_INSTALL_PROGRAM_DIR lib/quorvane)
set(QUORVANE_INSTALL_BIN_DIR bin)
set(QUORVANE_ICON_SIZES 16 24 32 48 64 128 256)

set(linux_dir ${CMAKE_BINARY_DIR}/linux)
configure_file(${PROJECT_SOURCE_DIR}/resources/linux/quorvane.desktop.in
               ${linux_dir}/${QUORVANE_APP_ID}.desktop @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/resources/linux/quorvane.metainfo.xml.in
               ${linux_dir}/${QUORVANE_APP_ID}.metainfo.xml @ONLY)

# The link that bin/ receives, made here so that it installs as a link.
file(MAKE_DIRECTORY ${linux_dir}/bin)
file(CREATE_LINK ../${QUORVANE_INSTALL_PROGRAM_DIR}/quorvane ${linux_dir}/bin/quorvane SYMBOLIC)

# The icon's fixed sizes, drawn from the SVG at build time.
set(icon_svg ${PROJECT_SOURCE_DIR}/resources/icons/quorvane.svg)
set(icon_pngs)
foreach(size IN LISTS QUORVANE_ICON_SIZES)
    set(png ${linux_dir}/icons/${size}x${size}/${QUORVANE_APP_ID}.png)
    add_custom_command(OUTPUT ${png}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${linux_dir}/icons/${size}x${size}
        COMMAND svgicon ${icon_svg} ${size} ${png}
        DEPENDS svgicon ${icon_svg}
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

# The Debian package: `cpack` in the build folder writes quorvane_<version>_<arch>.deb.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvane)
set(CPACK_PACKAGE_VENDOR ${QUORVANE_COMPANY_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop memory benchmark")
set(CPACK_PACKAGE_DESCRIPTION
    "Quorvane shows the machine's total and available memory, measures how fast it fills memory "
    "and runs a memory bandwidth assessment.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${QUORVANE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://${QUORVANE_WEB_HOST}/")
# What the program loads at run time: Qt's widgets (with the platform plugins of libqt6gui6) and
# its SVG support for the pictures, libcurl for the web requests, PCRE2 for the e-mail check,
# libsystemd for the machine's identifier, libelf for the program's version record and the Tahoma
# face the windows are laid out for.
string(JOIN ", " CPACK_DEBIAN_PACKAGE_DEPENDS
    "libc6" "libstdc++6 (>= 12)"
    "libqt6core6 (>= 6.4)" "libqt6gui6 (>= 6.4)" "libqt6widgets6 (>= 6.4)" "libqt6svg6 (>= 6.4)"
    "libcurl4" "libpcre2-16-0" "libsystemd0" "libelf1" "fonts-wine")
include(CPack)
