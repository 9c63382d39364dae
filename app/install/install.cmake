# Installing Мельтешок and packing it as a Debian package.
#
# Included from app/CMakeLists.txt after the `melteshok` target is defined.
#   cmake --install build --prefix /usr/local      (DESTDIR is honoured)
#   cpack -G DEB --config build/CPackConfig.cmake   (package for prefix /usr)
#
# Installed, relative to the prefix:
#   bin/melteshok
#   share/applications/org.example.melteshok.desktop
#   share/metainfo/org.example.melteshok.metainfo.xml
#   share/icons/hicolor/{48x48,64x64,128x128}/apps/org.example.melteshok.png
#   share/man/man6/melteshok.6
#   share/doc/melteshok/copyright
#   share/doc/melteshok/changelog
#   share/melteshok/screenshot.png
#
# The Debian package lays these out as Debian does for a game
# (debian_layout.cmake): the program in /usr/games, the manual page and the
# changelog compressed.

include(GNUInstallDirs)

# The application's reverse-DNS id: names the desktop entry, the icons and the
# AppStream component, and is what the program passes to
# QGuiApplication::setDesktopFileName().  example.org is reserved for examples
# (RFC 2606), so the id claims no one's real domain.
set(MELTESHOK_APP_ID "org.example.melteshok")
set(MELTESHOK_ICON_SIZES 48 64 128)
set(melteshok_install_dir ${CMAKE_CURRENT_LIST_DIR})

# --- the program --------------------------------------------------------------
# Into bin/ (not games/), so it is on every user's PATH whatever the prefix;
# the Debian package moves it to /usr/games (debian_layout.cmake).
install(TARGETS melteshok RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# --- menu icons, drawn from the window icon when the program is built --------
if(NOT TARGET Qt6::Gui)
    find_package(Qt6 REQUIRED COMPONENTS Gui)
endif()
add_executable(melteshok_icon_tool ${melteshok_install_dir}/icon_tool.cpp)
target_link_libraries(melteshok_icon_tool PRIVATE Qt6::Gui)

set(melteshok_icon_source ${PROJECT_SOURCE_DIR}/assets/horse.ico)
set(melteshok_icon_dir ${CMAKE_CURRENT_BINARY_DIR}/icons)
set(melteshok_icon_pngs)
set(melteshok_icon_args)
foreach(size ${MELTESHOK_ICON_SIZES})
    set(png ${melteshok_icon_dir}/hicolor/${size}x${size}/apps/${MELTESHOK_APP_ID}.png)
    list(APPEND melteshok_icon_pngs ${png})
    list(APPEND melteshok_icon_args ${size} ${png})
    install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
set(melteshok_icon_dirs ${melteshok_icon_pngs})
list(TRANSFORM melteshok_icon_dirs REPLACE "/[^/]*$" "")

add_custom_command(
    OUTPUT ${melteshok_icon_pngs}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${melteshok_icon_dirs}
    COMMAND melteshok_icon_tool ${melteshok_icon_source} ${melteshok_icon_args}
    DEPENDS melteshok_icon_tool ${melteshok_icon_source}
    COMMENT "Drawing the menu icons from assets/horse.ico"
    VERBATIM)
# Built with everything else, not with the program alone: playing (`make
# run`) does not need them.
add_custom_target(melteshok_icons ALL DEPENDS ${melteshok_icon_pngs})

# For tests/install: the id and where the drawn icons are.
set_property(GLOBAL PROPERTY MELTESHOK_APP_ID ${MELTESHOK_APP_ID})
set_property(GLOBAL PROPERTY MELTESHOK_ICON_DIR ${melteshok_icon_dir}/hicolor)

# --- desktop entry, AppStream metainfo, manual page, copyright, changelog -----
install(FILES ${melteshok_install_dir}/${MELTESHOK_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${melteshok_install_dir}/${MELTESHOK_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${melteshok_install_dir}/melteshok.6
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${melteshok_install_dir}/copyright ${melteshok_install_dir}/changelog
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/melteshok)

# The screenshot the AppStream entry shows.
install(FILES ${PROJECT_SOURCE_DIR}/assets/screenshot.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/melteshok)

# --- Debian package -------------------------------------------------------------
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "melteshok")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}")
set(CPACK_PACKAGE_VENDOR "Melteshok developers")
set(CPACK_PACKAGE_CONTACT "Melteshok developers <melteshok@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "reaction game: catch the horse that jumps around the window")
set(CPACK_PACKAGE_DESCRIPTION
"Мельтешок is a small reaction game. After Start, a picture of a galloping
horse and a push button jump to random places in the window on every tick
of a timer; click the horse to win. Clicking the jumping button instead
stops the jumping. Three speeds; playable with the mouse or the keyboard.
No configuration, no scores, no network.")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_PACKAGE_DIRECTORY "${PROJECT_BINARY_DIR}")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION "games")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The shared libraries the program links, with their versions, are found by
# dpkg-shlibdeps (dpkg-dev; `make package` installs it); Qt's X11 platform
# plugin comes with libqt6gui6, one of them.  Named here is what the program
# needs at run time that no library it links names: the face the layouts'
# font is drawn in (fonts-dejavu-core, see platform/system/screen_metrics.cpp), and,
# recommended, Qt's Wayland platform plugin (qt6-wayland).  The game goes to
# an X display wherever there is one, Xwayland included, and needs the
# Wayland plugin only on a desktop without one; apt installs what a package
# recommends unless told not to.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland")
# Moves the staged files into Debian's layout before they are packed.
set(CPACK_PRE_BUILD_SCRIPTS ${melteshok_install_dir}/debian_layout.cmake)
# For debian_layout.cmake, which CPack runs with the CPACK_ variables only.
set(CPACK_MELTESHOK_STRIP "${CMAKE_STRIP}")
set(CPACK_MELTESHOK_BINDIR "${CMAKE_INSTALL_BINDIR}")
set(CPACK_MELTESHOK_MANDIR "${CMAKE_INSTALL_MANDIR}")
set(CPACK_MELTESHOK_DOCDIR "${CMAKE_INSTALL_DATADIR}/doc/melteshok")

include(CPack)
