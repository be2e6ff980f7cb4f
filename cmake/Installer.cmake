# The Windows installer: an MSI made with wixl (Debian's msitools) from a WiX source written here.
# It installs per machine into Program Files\Quorvane what build-windows/bin/ lays out for the
# program (its tests and their Qt pieces stay behind), with a Start menu entry; Windows lists it
# under its installed programs, from where it is removed again. The user's data stays.
#
#   cmake --build --preset windows --target quorvane_installer   ->  build-windows/Quorvane-<version>-x64.msi
find_program(QUORVANE_WIXL wixl)
if(NOT QUORVANE_WIXL)
    message(WARNING "wixl not found (package wixl): no installer (scripts/setup.sh installs it)")
    return()
endif()

set(QUORVANE_MSI ${CMAKE_BINARY_DIR}/Quorvane-${PROJECT_VERSION}-x64.msi)
set(installer_dir ${CMAKE_BINARY_DIR}/installer)
# Every GUID is derived from a name, so that each build of one version writes the same source.
set(guid_namespace 6c1d2a8e-4f1b-5a52-9a8e-0b7d3c1f6e21)
macro(quorvane_guid out name)
    string(UUID ${out} NAMESPACE ${guid_namespace} NAME "${name}" TYPE SHA1 UPPER)
endmacro()

# The files, relative to the program's folder: the web module beside the program, where it looks
# for it at its first request.
set(files quorvane.exe quorvane-web.dll license.txt)
# The memory assessment program the Memory Report runs, beside the program.
if(TARGET memassess)
    list(APPEND files memassess.exe)
endif()
foreach(dll IN LISTS QUORVANE_WINDOWS_RUNTIME)
    get_filename_component(name ${dll} NAME)
    list(APPEND files ${name})
endforeach()
foreach(dll IN LISTS QUORVANE_WINDOWS_QT_DLLS)
    list(APPEND files ${dll}.dll)
endforeach()
foreach(plugin IN LISTS QUORVANE_WINDOWS_QT_PLUGINS)
    list(APPEND files ${plugin}.dll)
endforeach()
file(GLOB languages RELATIVE ${PROJECT_SOURCE_DIR}/data ${PROJECT_SOURCE_DIR}/data/Languages/*)
list(APPEND files ${languages})
list(SORT files)

# One component per file, grouped by folder; a component of its own removes the install folder.
set(folders "")
foreach(file IN LISTS files)
    get_filename_component(folder ${file} DIRECTORY)
    if(NOT folder IN_LIST folders)
        list(APPEND folders "${folder}")
    endif()
endforeach()
set(components "")
set(refs "")
set(index 0)
foreach(folder IN LISTS folders)
    set(body "")
    foreach(file IN LISTS files)
        get_filename_component(file_folder ${file} DIRECTORY)
        if(NOT file_folder STREQUAL folder)
            continue()
        endif()
        math(EXPR index "${index} + 1")
        quorvane_guid(guid "file:${file}")
        get_filename_component(name ${file} NAME)
        string(APPEND body "          <Component Id=\"C${index}\" Guid=\"${guid}\" Win64=\"yes\">\n"
                           "            <File Id=\"F${index}\" Name=\"${name}\" Source=\"bin/${file}\" KeyPath=\"yes\"/>\n"
                           "          </Component>\n")
        string(APPEND refs "      <ComponentRef Id=\"C${index}\"/>\n")
        if(file STREQUAL "quorvane.exe")
            set(program_file_id F${index})
        endif()
    endforeach()
    if(folder STREQUAL "")
        string(APPEND components "${body}")
    else()
        string(MAKE_C_IDENTIFIER "D_${folder}" folder_id)
        quorvane_guid(guid "folder:${folder}")
        string(APPEND components "          <Directory Id=\"${folder_id}\" Name=\"${folder}\">\n"
                                 "  ${body}"
                                 "          <Component Id=\"R${folder_id}\" Guid=\"${guid}\" Win64=\"yes\">\n"
                                 "            <CreateFolder/><RemoveFolder Id=\"X${folder_id}\" On=\"uninstall\"/>\n"
                                 "          </Component>\n"
                                 "          </Directory>\n")
        string(APPEND refs "      <ComponentRef Id=\"R${folder_id}\"/>\n")
    endif()
endforeach()

quorvane_guid(upgrade_code "upgrade")
quorvane_guid(install_folder_guid "install folder")
quorvane_guid(start_menu_guid "start menu")
set(wxs ${installer_dir}/quorvane.wxs)
file(MAKE_DIRECTORY ${installer_dir})
file(CONFIGURE OUTPUT ${wxs} @ONLY CONTENT [[<?xml version="1.0" encoding="utf-8"?>
<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">
  <Product Id="*" Name="@QUORVANE_PRODUCT_NAME@" Language="1033" Version="@PROJECT_VERSION@"
           Manufacturer="@QUORVANE_COMPANY_NAME@" UpgradeCode="@upgrade_code@">
    <Package InstallerVersion="500" Compressed="yes" InstallScope="perMachine" Platform="x64"
             Description="@QUORVANE_PRODUCT_NAME@ @PROJECT_VERSION@" Manufacturer="@QUORVANE_COMPANY_NAME@"/>
    <Media Id="1" Cabinet="quorvane.cab" EmbedCab="yes"/>
    <Property Id="ARPNOMODIFY" Value="1"/>
    <Property Id="ARPNOREPAIR" Value="1"/>
    <Directory Id="TARGETDIR" Name="SourceDir">
      <Directory Id="ProgramFiles64Folder">
        <Directory Id="INSTALLDIR" Name="@QUORVANE_PRODUCT_NAME@">
          <Component Id="InstallFolder" Guid="@install_folder_guid@" Win64="yes">
            <CreateFolder/><RemoveFolder Id="RemoveInstallFolder" On="uninstall"/>
          </Component>
@components@        </Directory>
      </Directory>
      <Directory Id="ProgramMenuFolder">
        <Component Id="StartMenu" Guid="@start_menu_guid@" Win64="yes">
          <Shortcut Id="StartMenuShortcut" Name="@QUORVANE_PRODUCT_NAME@" Target="[INSTALLDIR]quorvane.exe"
                    WorkingDirectory="INSTALLDIR"/>
          <RegistryValue Root="HKLM" Key="Software\@QUORVANE_COMPANY_NAME@\@QUORVANE_PRODUCT_NAME@"
                         Name="StartMenuShortcut" Type="integer" Value="1" KeyPath="yes"/>
        </Component>
      </Directory>
    </Directory>
    <Feature Id="Program" Level="1">
      <ComponentRef Id="InstallFolder"/>
      <ComponentRef Id="StartMenu"/>
@refs@    </Feature>
  </Product>
</Wix>
]])

add_custom_command(OUTPUT ${QUORVANE_MSI}
    COMMAND ${QUORVANE_WIXL} -a x64 -o ${QUORVANE_MSI} installer/quorvane.wxs
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    DEPENDS ${wxs} quorvane quorvane_webmodule quorvane_windows_runtime quorvane_data
            $<TARGET_NAME_IF_EXISTS:memassess>
    COMMENT "Making the installer ${QUORVANE_MSI}"
    VERBATIM)
add_custom_target(quorvane_installer ALL DEPENDS ${QUORVANE_MSI})
