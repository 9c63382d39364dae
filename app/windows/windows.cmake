# The Windows build: resources, and the zip that carries the program with
# everything it needs on a Windows that has nothing installed.
#
# Included from app/CMakeLists.txt after the `melteshok` target is defined.
#   cmake --build build-windows && cd build-windows && cpack -G ZIP
# gives melteshok-1.0-windows-x64.zip with one folder:
#   melteshok.exe                 the game, with Qt (its Windows platform
#                                 and native style too), libjpeg-turbo and
#                                 the compiler's runtime linked in
#   licenses/                     the licences of all of it
# and, from the same files, an installer (see melteshok_installer below).
# Built against a shared Qt (MELTESHOK_WINDOWS_LINK=shared, see
# cmake/windows_link.cmake) the folder carries beside the program
#   Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll
#   platforms/qwindows.dll        Qt's Windows platform
#   styles/qwindowsvistastyle.dll or qmodernwindowsstyle.dll  Qt's native look
#   libgcc_s_seh-1.dll libstdc++-6.dll libwinpthread-1.dll libssp-0.dll
#                                 the compiler's runtime
#
# MELTESHOK_WINDOWS_LICENSES names a folder of licence texts to ship (made
# by tools/windows/build_deps.sh from the sources it built).

set(melteshok_windows_dir ${CMAKE_CURRENT_LIST_DIR})
set(MELTESHOK_ICON ${PROJECT_SOURCE_DIR}/assets/horse.ico)
set(MELTESHOK_MANIFEST ${melteshok_windows_dir}/melteshok.manifest)
configure_file(${melteshok_windows_dir}/melteshok.rc.in ${CMAKE_CURRENT_BINARY_DIR}/melteshok.rc @ONLY)
target_sources(melteshok PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/melteshok.rc)
set_property(SOURCE ${CMAKE_CURRENT_BINARY_DIR}/melteshok.rc APPEND PROPERTY OBJECT_DEPENDS
             ${MELTESHOK_ICON} ${MELTESHOK_MANIFEST})

install(TARGETS melteshok RUNTIME DESTINATION .)
# A shared Qt: its DLLs, plugins and the compiler's runtime beside the
# program.
if(MELTESHOK_WINDOWS_LINK STREQUAL "shared")
    install(FILES $<TARGET_FILE:Qt6::Core> $<TARGET_FILE:Qt6::Gui> $<TARGET_FILE:Qt6::Widgets>
            DESTINATION .)
    install(FILES $<TARGET_FILE:Qt6::QWindowsIntegrationPlugin> DESTINATION platforms)
    # Windows' own look: the Vista style up to Qt 6.6, the modern Windows
    # styles (Vista and 11) from Qt 6.7 on.
    foreach(style QWindowsVistaStylePlugin QModernWindowsStylePlugin)
        if(TARGET Qt6::${style})
            install(FILES $<TARGET_FILE:Qt6::${style}> DESTINATION styles)
        endif()
    endforeach()

    # The compiler's runtime, where the compiler itself finds it.
    set(melteshok_runtime_dlls)
    foreach(dll libgcc_s_seh-1.dll libstdc++-6.dll libwinpthread-1.dll libssp-0.dll)
        execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                        OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
        if(NOT IS_ABSOLUTE "${path}" OR NOT EXISTS "${path}")
            message(FATAL_ERROR "The compiler's ${dll} was not found (${CMAKE_CXX_COMPILER})")
        endif()
        list(APPEND melteshok_runtime_dlls ${path})
    endforeach()
    install(FILES ${melteshok_runtime_dlls} DESTINATION .)
endif()

install(FILES ${PROJECT_SOURCE_DIR}/app/install/copyright DESTINATION licenses RENAME melteshok.txt)
if(MELTESHOK_WINDOWS_LICENSES)
    install(DIRECTORY ${MELTESHOK_WINDOWS_LICENSES}/ DESTINATION licenses)
else()
    message(WARNING "MELTESHOK_WINDOWS_LICENSES is not set: the zip will lack Qt's and "
                    "libjpeg-turbo's licences (make windows sets it)")
endif()

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME melteshok)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME ${melteshok_windows_package})
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
include(CPack)

# The picture beside the installer's welcome and finish pages, drawn from
# the horse by a tool built for this machine with its own compiler and Qt
# (app/windows/side_picture), as the Linux build draws its menu icons.
melteshok_host_tool(melteshok_side_picture_tool melteshok_side_picture ${melteshok_windows_dir}/side_picture
                    melteshok_side_picture_tool)
set(MELTESHOK_SIDE_PICTURE ${CMAKE_BINARY_DIR}/installer-side.bmp)
add_custom_command(OUTPUT ${MELTESHOK_SIDE_PICTURE}
    COMMAND ${melteshok_side_picture_tool} ${MELTESHOK_ICON} ${MELTESHOK_SIDE_PICTURE}
    DEPENDS melteshok_side_picture_tool ${MELTESHOK_ICON}
    COMMENT "Drawing the installer's side picture from the horse"
    VERBATIM)
add_custom_target(melteshok_side_picture DEPENDS ${MELTESHOK_SIDE_PICTURE})

# The installer, made from the zip's own files after cpack (make windows):
#   cmake --build build-windows --target melteshok_installer
# gives melteshok-1.0-windows-x64-setup.exe (app/windows/installer.nsi).
add_custom_target(melteshok_installer
    COMMAND ${CMAKE_COMMAND} -DZIP=${CMAKE_BINARY_DIR}/${melteshok_windows_package}.zip
            -DSIGN=${PROJECT_SOURCE_DIR}/tools/windows/sign.sh
            -DOUTPUT=${CMAKE_BINARY_DIR}/${melteshok_windows_package}-setup.exe
            -DVERSION=${PROJECT_VERSION} -DICON=${MELTESHOK_ICON} -DPICTURE=${MELTESHOK_SIDE_PICTURE}
            -DSCRIPT=${melteshok_windows_dir}/installer.nsi -DWORK=${CMAKE_BINARY_DIR}/installer
            -P ${melteshok_windows_dir}/installer.cmake
    DEPENDS melteshok_side_picture
    COMMENT "Making the installer from the zip"
    VERBATIM)

# Stripped in the zip: the debugging symbols stay in the build folder.
# strip writes each file's PE time stamp anew: SOURCE_DATE_EPOCH when set
# (make windows sets it), the time otherwise.  Then, when a key is given
# (tools/windows/sign.sh), each program and library is signed.
install(CODE "
    file(GLOB_RECURSE binaries \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/*.dll\" \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/*.exe\")
    list(SORT binaries)
    foreach(binary \${binaries})
        execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded \"\${binary}\" RESULT_VARIABLE failed)
        if(failed)
            message(FATAL_ERROR \"could not strip \${binary}\")
        endif()
    endforeach()
    if(NOT \"\$ENV{WINDOWS_SIGN_PKCS12}\$ENV{WINDOWS_SIGN_PASSWORD_FILE}\" STREQUAL \"\")
        execute_process(COMMAND \"${PROJECT_SOURCE_DIR}/tools/windows/sign.sh\" \${binaries}
                        RESULT_VARIABLE failed)
        if(failed)
            message(FATAL_ERROR \"could not sign the programs and libraries\")
        endif()
    endif()
")
