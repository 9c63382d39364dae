# Run by CPack (CPACK_PRE_BUILD_SCRIPTS) on the files staged for the Debian
# package, after `cmake --install` has put them there and before they are
# packed, to lay them out as Debian does for a game:
#   - the program in /usr/games (`make install` keeps bin/, on every PATH);
#   - no .comment or .note section in it (CPack has already stripped it);
#   - the manual page and the changelog compressed with gzip -9n (no name,
#     no time stamp: the same bytes on every build);
#   - every folder 0755, every file 0644 or, when executable, 0755, whatever
#     the builder's umask was (as dh_fixperms does).

function(melteshok_run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE result ERROR_VARIABLE error)
    if(NOT result EQUAL 0)
        string(REPLACE ";" " " command "${ARGN}")
        message(FATAL_ERROR "debian_layout: '${command}' failed (${result}): ${error}")
    endif()
endfunction()

set(prefix "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
if(NOT EXISTS "${prefix}/${CPACK_MELTESHOK_BINDIR}/melteshok")
    message(FATAL_ERROR "debian_layout: no program staged at ${prefix}/${CPACK_MELTESHOK_BINDIR}")
endif()

file(MAKE_DIRECTORY "${prefix}/games")
file(RENAME "${prefix}/${CPACK_MELTESHOK_BINDIR}/melteshok" "${prefix}/games/melteshok")
file(GLOB left "${prefix}/${CPACK_MELTESHOK_BINDIR}/*")
if(NOT left)
    file(REMOVE_RECURSE "${prefix}/${CPACK_MELTESHOK_BINDIR}")
endif()

melteshok_run("${CPACK_MELTESHOK_STRIP}" --remove-section=.comment --remove-section=.note
              "${prefix}/games/melteshok")

melteshok_run(gzip -9nf "${prefix}/${CPACK_MELTESHOK_MANDIR}/man6/melteshok.6")
melteshok_run(gzip -9nf "${prefix}/${CPACK_MELTESHOK_DOCDIR}/changelog")

# Folders made here and by the install follow the umask; the package's modes
# must not.
file(GLOB_RECURSE staged LIST_DIRECTORIES true "${CPACK_TEMPORARY_DIRECTORY}/*")
list(APPEND staged "${CPACK_TEMPORARY_DIRECTORY}")
foreach(path ${staged})
    if(IS_SYMLINK "${path}")
        continue()
    elseif(IS_DIRECTORY "${path}")
        file(CHMOD "${path}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
             GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    else()
        execute_process(COMMAND test -x "${path}" RESULT_VARIABLE not_executable)
        if(not_executable)
            file(CHMOD "${path}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
        else()
            file(CHMOD "${path}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
                 GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
        endif()
    endif()
endforeach()
