# Running the Windows build's tests on Linux: each test program starts
# under Wine through build-windows/wine-run, which gives Wine a prefix of
# the build's own and finds Qt's DLLs and plugins in the cross-built Qt.
# ctest and GoogleTest's test discovery both go through it.

# Programs linked with a static Qt (MELTESHOK_WINDOWS_LINK, see
# cmake/windows_link.cmake) need neither: they run on Windows' libraries
# alone, as the game does from its zip.
set(melteshok_wine_dll_dirs)
set(melteshok_wine_plugin_dir)
set(melteshok_wine_roots ${MELTESHOK_WINDOWS_ROOTS})
set(melteshok_wine_runtime_dlls libstdc++-6.dll libwinpthread-1.dll)
if(MELTESHOK_WINDOWS_LINK STREQUAL "static")
    set(melteshok_wine_roots)
    set(melteshok_wine_runtime_dlls)
endif()
foreach(root ${melteshok_wine_roots})
    if(EXISTS ${root}/bin)
        list(APPEND melteshok_wine_dll_dirs "Z:${root}/bin")
    endif()
    if(EXISTS ${root}/plugins/platforms)
        set(melteshok_wine_plugin_dir "Z:${root}/plugins")
    endif()
endforeach()
# The compiler's runtime DLLs.
foreach(dll ${melteshok_wine_runtime_dlls})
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
