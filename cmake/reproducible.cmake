# Builds whose output is the same bytes wherever and whenever they run
# (`make release`; MELTESHOK_REPRODUCIBLE=ON).
#
#   - No build path in a binary: the source and build folders are written
#     into __FILE__, the debugging information (and so, on Linux, into the
#     build id that survives stripping) as "." and "build"; the Windows
#     libraries' folders (MELTESHOK_WINDOWS_ROOTS, in the builder's cache)
#     as "windows-libraries/N".
#   - No umask in a package: folders made by the install get 0755 whatever
#     the umask.
#   - Time stamps: the release script exports SOURCE_DATE_EPOCH, which rcc
#     (the resources' times), CPack (tar and zip entries) and binutils (PE
#     time stamps written by ld and strip) take in place of the time.
option(MELTESHOK_REPRODUCIBLE "Build with no build path or umask in the output" OFF)
if(NOT MELTESHOK_REPRODUCIBLE)
    return()
endif()

# GCC reads its maps last to first: the build folder, which may lie inside
# the source folder, is named after it so that it is tried first.
set(melteshok_prefix_maps "${PROJECT_SOURCE_DIR}=." "${PROJECT_BINARY_DIR}=build")
set(melteshok_root_index 0)
foreach(root ${MELTESHOK_WINDOWS_ROOTS})
    math(EXPR melteshok_root_index "${melteshok_root_index} + 1")
    list(APPEND melteshok_prefix_maps "${root}=windows-libraries/${melteshok_root_index}")
endforeach()
foreach(map ${melteshok_prefix_maps})
    add_compile_options(-ffile-prefix-map=${map})
endforeach()

set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
    message(WARNING "MELTESHOK_REPRODUCIBLE is on but SOURCE_DATE_EPOCH is not set: time stamps "
                    "will be the build's (make release sets it)")
endif()
