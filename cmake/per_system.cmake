# Files that serve one system only say so at the end of their names:
#   *_linux.*   Linux (X11 and Wayland desktops)
#   *_posix.*   POSIX systems (Linux here)
#   *_win.*     Windows
#   *_web.*     the browser (WebAssembly, built with emscripten)
# (a test of such a file: *_linux_test.cpp, ...).  Everything else is shared
# and builds for all three.  The browser build takes the POSIX files too
# (emscripten's C library is POSIX's: its clock is the browser's), not the
# Linux desktop's.

# Drops from the list in LIST_VAR the files that serve another system.
function(melteshok_keep_this_system list_var)
    set(kept)
    foreach(file ${${list_var}})
        get_filename_component(name ${file} NAME_WE)
        if(name MATCHES "_win(_test)?$")
            if(WIN32)
                list(APPEND kept ${file})
            endif()
        elseif(name MATCHES "_web(_test)?$")
            if(EMSCRIPTEN)
                list(APPEND kept ${file})
            endif()
        elseif(name MATCHES "_linux(_test)?$")
            if(NOT WIN32 AND NOT EMSCRIPTEN)
                list(APPEND kept ${file})
            endif()
        elseif(name MATCHES "_posix(_test)?$")
            if(NOT WIN32)
                list(APPEND kept ${file})
            endif()
        else()
            list(APPEND kept ${file})
        endif()
    endforeach()
    set(${list_var} ${kept} PARENT_SCOPE)
endfunction()
