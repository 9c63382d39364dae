# Run by CPack (CPACK_PRE_BUILD_SCRIPTS) on the files staged for the Debian
# package, after `cmake --install` has put them there and before they are
# packed, to lay them out as Debian does for a game:
#   - the program in /usr/games (`make install` keeps bin/, on every PATH);
#   - no .comment or .note section in it (CPack has already stripped it);
#   - the manual page and the changelog compressed with gzip -9n (no name,
#     no time stamp: the same bytes on every build).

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
