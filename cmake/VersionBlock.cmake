# quorvane_embed_version(<target>): puts the program's version block into <target>'s file.
#
# tools/mkversion turns the values of cmake/Version.cmake into two files under generated/: the
# binary version block and the Windows resource script quorvane.rc with the same values.
#   - Windows: the resource script is compiled into the program like any other resource.
#   - Elsewhere: after linking, objcopy adds the block to the ELF file as the section ".qvversion",
#     which src/platform/fileversion_posix.cpp reads back. The section is not loaded into memory
#     and survives stripping; the link is redone whenever the block changes, so the section is
#     always added to a freshly linked file.
function(quorvane_embed_version target)
    set(generated ${CMAKE_BINARY_DIR}/generated)
    set(block ${generated}/quorvane.versionblock)
    set(rc ${generated}/quorvane.rc)
    string(JOIN . file_version ${QUORVANE_VERSION_MAJOR} ${QUORVANE_VERSION_MINOR}
           ${QUORVANE_VERSION_PATCH} ${QUORVANE_VERSION_BUILD})
    set(values
        "CompanyName=${QUORVANE_COMPANY_NAME}"
        "FileDescription=${QUORVANE_FILE_DESCRIPTION}"
        "FileVersion=${file_version}"
        "InternalName=${QUORVANE_INTERNAL_NAME}"
        "LegalCopyright=${QUORVANE_LEGAL_COPYRIGHT}"
        "OriginalFilename=${QUORVANE_ORIGINAL_FILENAME}"
        "ProductName=${QUORVANE_PRODUCT_NAME}"
        "ProductVersion=${file_version}")
    set(string_args)
    foreach(value IN LISTS values)
        list(APPEND string_args --string "${value}")
    endforeach()

    # The files are written once, for every target that carries the record.
    if(NOT TARGET quorvane_version)
        file(MAKE_DIRECTORY ${generated})
        add_custom_command(
            OUTPUT ${block} ${rc}
            COMMAND mkversion --block ${block} --rc ${rc}
                    --file-version ${file_version} --product-version ${file_version}
                    --translation ${QUORVANE_VERSION_LANGUAGE} ${QUORVANE_VERSION_CODEPAGE}
                    ${string_args}
            DEPENDS mkversion ${PROJECT_SOURCE_DIR}/cmake/Version.cmake
            COMMENT "Writing the version block and quorvane.rc"
            VERBATIM)
        add_custom_target(quorvane_version DEPENDS ${block} ${rc})
    endif()
    add_dependencies(${target} quorvane_version)

    if(WIN32)
        target_sources(${target} PRIVATE ${rc})
    else()
        if(NOT CMAKE_OBJCOPY)
            message(FATAL_ERROR "objcopy (binutils) is needed to put the version block into ${target}")
        endif()
        set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${block})
        add_custom_command(TARGET ${target} POST_BUILD
            COMMAND ${CMAKE_OBJCOPY}
                    --add-section .qvversion=${block}
                    --set-section-flags .qvversion=noload,readonly
                    $<TARGET_FILE:${target}>
            COMMENT "Adding the version block to ${target}"
            VERBATIM)
    endif()
endfunction()
