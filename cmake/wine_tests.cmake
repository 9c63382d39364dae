# Running the Windows build's tests on Linux: each test program starts
# under Wine through build-windows/wine-run, which gives Wine a prefix of
# the build's own and finds Qt's DLLs and plugins in the cross-built Qt.
# ctest and GoogleTest's test discovery both go through it.

set(melteshok_wine_dll_dirs)
set(melteshok_wine_plugin_dir)
foreach(root ${MELTESHOK_WINDOWS_ROOTS})
    if(EXISTS ${root}/bin)
        list(APPEND melteshok_wine_dll_dirs "Z:${root}/bin")
    endif()
    if(EXISTS ${root}/plugins/platforms)
        set(melteshok_wine_plugin_dir "Z:${root}/plugins")
    endif()
endforeach()
# The compiler's runtime DLLs.
foreach(dll libstdc++-6.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                    OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
    get_filename_component(dir "${path}" DIRECTORY)
    list(APPEND melteshok_wine_dll_dirs "Z:${dir}")
endforeach()
list(REMOVE_DUPLICATES melteshok_wine_dll_dirs)
set(MELTESHOK_WINEPATH "${melteshok_wine_dll_dirs}")
set(MELTESHOK_WINE_PLUGIN_PATH "${melteshok_wine_plugin_dir}")
set(MELTESHOK_WINE_PREFIX "${CMAKE_BINARY_DIR}/wine-prefix")
set(MELTESHOK_WINE_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/../tools/windows/wine.sh")

configure_file(${CMAKE_CURRENT_LIST_DIR}/../tools/windows/wine_run.sh.in ${CMAKE_BINARY_DIR}/wine-run
               @ONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
               WORLD_READ WORLD_EXECUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run)
