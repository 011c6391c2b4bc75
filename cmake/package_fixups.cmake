# Run by CPack after it has made a package, to take out of it what depends on
# the file system it was staged on rather than on the sources. The times are
# SOURCE_DATE_EPOCH's, as in CPack's own archives (cmake/packaging.cmake sets
# it).
foreach(package IN LISTS CPACK_PACKAGE_FILES)
    get_filename_component(where ${package} DIRECTORY)
    get_filename_component(name ${package} NAME)
    set(unpacked ${where}/${name}.contents)
    file(REMOVE_RECURSE ${unpacked})

    if(package MATCHES "\\.zip$")
        # CPack adds a folder's files in the order the file system lists
        # them, which differs from one file system to another: the archive is
        # written again with its files in name order (GLOB_RECURSE's).
        file(MAKE_DIRECTORY ${unpacked})
        execute_process(COMMAND ${CPACK_SAFE_CMAKE} -E tar xf ${package}
            WORKING_DIRECTORY ${unpacked} COMMAND_ERROR_IS_FATAL ANY)
        file(GLOB_RECURSE members RELATIVE ${unpacked} ${unpacked}/*)
        file(REMOVE ${package})
        execute_process(COMMAND ${CPACK_SAFE_CMAKE} -E tar cf ${package} --format=zip -- ${members}
            WORKING_DIRECTORY ${unpacked} COMMAND_ERROR_IS_FATAL ANY)
    elseif(package MATCHES "\\.deb$")
        # CPack counts a folder's own size into Installed-Size, and a folder
        # takes 4 KiB on one file system and 40 bytes on another. It is
        # counted again as dpkg-gencontrol counts it, each file in whole KiB
        # and each folder as one, and the package built again by dpkg-deb,
        # which sorts its files by name.
        execute_process(COMMAND dpkg-deb --raw-extract ${package} ${unpacked} COMMAND_ERROR_IS_FATAL ANY)
        file(GLOB_RECURSE members LIST_DIRECTORIES true RELATIVE ${unpacked} ${unpacked}/*)
        set(kib 0)
        foreach(member IN LISTS members)
            if(member MATCHES "^DEBIAN(/|$)")
                continue()
            elseif(IS_DIRECTORY ${unpacked}/${member})
                math(EXPR kib "${kib} + 1")
            else()
                file(SIZE ${unpacked}/${member} bytes)
                math(EXPR kib "${kib} + (${bytes} + 1023) / 1024")
            endif()
        endforeach()
        file(READ ${unpacked}/DEBIAN/control control)
        string(REGEX REPLACE "\nInstalled-Size: [0-9]+\n" "\nInstalled-Size: ${kib}\n" control "${control}")
        file(WRITE ${unpacked}/DEBIAN/control "${control}")
        file(REMOVE ${package})
        execute_process(COMMAND dpkg-deb --root-owner-group -Zgzip --build ${unpacked} ${package}
            OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
    endif()
    file(REMOVE_RECURSE ${unpacked})
endforeach()
