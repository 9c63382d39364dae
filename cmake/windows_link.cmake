# How the Windows build links its programs, the game, its tests and the
# benchmarks' floor alike: MELTESHOK_WINDOWS_LINK, which the settings
# written by tools/windows/build_deps.sh give (cmake -C).
#
#   static   Qt, libjpeg-turbo and the compiler's runtime linked into each
#            program: the game is one melteshok.exe.  Every function and
#            datum has a section of its own, and the linker drops the ones
#            nothing reaches.
#   shared   Qt's DLLs, its plugins and the compiler's runtime DLLs beside
#            the program (kept to compare the two: docs/windows-building.md).
set(MELTESHOK_WINDOWS_LINK static CACHE STRING "How the Windows build links Qt: static or shared")
set_property(CACHE MELTESHOK_WINDOWS_LINK PROPERTY STRINGS static shared)
if(NOT MELTESHOK_WINDOWS_LINK MATCHES "^(static|shared)$")
    message(FATAL_ERROR "MELTESHOK_WINDOWS_LINK is static or shared, not: ${MELTESHOK_WINDOWS_LINK}")
endif()

if(MELTESHOK_WINDOWS_LINK STREQUAL "static")
    add_compile_options(-ffunction-sections -fdata-sections)
    add_link_options(-static LINKER:--gc-sections)
endif()

# Three things of the Windows build lean on the inside of Qt, which a
# later Qt may change without a word; each was verified with the Qt
# versions listed here, and a Qt of another version is a configure error
# until they have been verified with it too (the tests that hold them:
# docs/windows.md, "Testing under Wine"):
#   - with Qt linked in, its common style pictures left out: the object
#     library Qt6::Widgets_resources_N whose object is qrc_qstyle.cpp.obj,
#     and its function qInitResources_qstyle, which
#     app/windows/style_pictures_left_out.cpp stands in for
#     (melteshok_drop_qt_style_pictures below);
#   - with Qt linked in, Direct3D loaded only when used: Qt importing
#     Direct3DCreate9, D3D11CreateDevice and CreateDXGIFactory1/2 at link
#     time, which app/windows/direct3d_on_demand.cpp stands in for;
#   - Qt's private window property _q_showWithoutActivating, which
#     platform/system/task_bar_entry_win.cpp sets for a minimised start.
# (-DMELTESHOK_QT_VERIFIED_STATIC=... and -DMELTESHOK_QT_VERIFIED_TASK_BAR=...
# give other lists, to try a Qt with them.)
if(NOT DEFINED MELTESHOK_QT_VERIFIED_STATIC)
    set(MELTESHOK_QT_VERIFIED_STATIC 6.4.2)
endif()
if(NOT DEFINED MELTESHOK_QT_VERIFIED_TASK_BAR)
    set(MELTESHOK_QT_VERIFIED_TASK_BAR 6.4.2 6.8.2)
endif()

# After find_package(Qt6): Qt must be of the kind asked for, else the
# program would need DLLs that the zip does not carry, or carry ones that
# it does not need; and of a version the tricks above were verified with.
function(melteshok_check_windows_qt)
    get_target_property(type Qt6::Core TYPE)
    if(MELTESHOK_WINDOWS_LINK STREQUAL "static" AND NOT type STREQUAL "STATIC_LIBRARY")
        message(FATAL_ERROR "MELTESHOK_WINDOWS_LINK is static but this Qt is not "
                            "(tools/windows/build_deps.sh --link static builds one)")
    elseif(MELTESHOK_WINDOWS_LINK STREQUAL "shared" AND type STREQUAL "STATIC_LIBRARY")
        message(FATAL_ERROR "MELTESHOK_WINDOWS_LINK is shared but this Qt is static "
                            "(tools/windows/build_deps.sh --link shared builds one)")
    endif()
    set(unverified)
    if(NOT Qt6_VERSION IN_LIST MELTESHOK_QT_VERIFIED_TASK_BAR)
        list(APPEND unverified "Qt's private window property _q_showWithoutActivating "
                               "(platform/system/task_bar_entry_win.cpp; verified with "
                               "${MELTESHOK_QT_VERIFIED_TASK_BAR}, MELTESHOK_QT_VERIFIED_TASK_BAR)")
    endif()
    if(MELTESHOK_WINDOWS_LINK STREQUAL "static" AND NOT Qt6_VERSION IN_LIST MELTESHOK_QT_VERIFIED_STATIC)
        list(APPEND unverified "the style pictures' object library Qt6::Widgets_resources_N with "
                               "qrc_qstyle.cpp.obj and its qInitResources_qstyle "
                               "(app/windows/style_pictures_left_out.cpp), and Qt importing "
                               "Direct3DCreate9, D3D11CreateDevice, CreateDXGIFactory1 and CreateDXGIFactory2 "
                               "(app/windows/direct3d_on_demand.cpp); verified with "
                               "${MELTESHOK_QT_VERIFIED_STATIC}, MELTESHOK_QT_VERIFIED_STATIC")
    endif()
    if(unverified)
        list(JOIN unverified "; " unverified)
        message(FATAL_ERROR "Qt ${Qt6_VERSION} is not a version the Windows build's reliance on Qt's inside "
                            "was verified with: ${unverified}.  Build it with "
                            "-DMELTESHOK_QT_VERIFIED_STATIC or -DMELTESHOK_QT_VERIFIED_TASK_BAR naming "
                            "${Qt6_VERSION}, run make windows-test, and once it passes add the version in "
                            "cmake/windows_link.cmake.")
    endif()
endfunction()

# Qt Widgets' common style pictures (qstyle.qrc: about 340 KB of PNGs
# for QStyle::standardIcon, the file dialog's, tool bars', media players',
# docked and MDI windows' title bars, and message boxes' where the system
# gives none) are linked into every program with a static Qt, as an object
# that registers them at start.  The game shows none of them: its error
# boxes are Windows' own (MessageBoxW), its window and menus draw with the
# native style, which takes its pictures from Windows.  Their object
# library is emptied here, after find_package(Qt6).
function(melteshok_drop_qt_style_pictures)
    if(NOT MELTESHOK_WINDOWS_LINK STREQUAL "static")
        return()
    endif()
    # Qt numbers its modules' resource objects (Qt6::Widgets_resources_1,
    # _2, ...); the one of qstyle.qrc is found by its file.
    foreach(number RANGE 1 20)
        set(resources Qt6::Widgets_resources_${number})
        if(NOT TARGET ${resources})
            break()
        endif()
        set(objects)
        foreach(property IMPORTED_OBJECTS IMPORTED_OBJECTS_RELEASE IMPORTED_OBJECTS_MINSIZEREL
                         IMPORTED_OBJECTS_RELWITHDEBINFO IMPORTED_OBJECTS_DEBUG)
            get_target_property(value ${resources} ${property})
            if(value)
                list(APPEND objects ${value})
            endif()
        endforeach()
        if(objects MATCHES "/qrc_qstyle\\.cpp\\.obj(;|$)")
            foreach(property IMPORTED_OBJECTS IMPORTED_OBJECTS_RELEASE IMPORTED_OBJECTS_MINSIZEREL
                             IMPORTED_OBJECTS_RELWITHDEBINFO IMPORTED_OBJECTS_DEBUG)
                set_property(TARGET ${resources} PROPERTY ${property} "")
            endforeach()
            set_property(GLOBAL PROPERTY melteshok_qt_style_pictures_dropped TRUE)
            return()
        endif()
    endforeach()
    # A Qt that links them some other way would keep them in every
    # program, 340 KB larger, and nothing would say so.
    message(FATAL_ERROR "Qt's common style pictures cannot be left out: no object library "
                        "Qt6::Widgets_resources_N of this Qt ${Qt6_VERSION} has the object qrc_qstyle.cpp.obj "
                        "(whose qInitResources_qstyle app/windows/style_pictures_left_out.cpp stands in for).  "
                        "See how this Qt links qstyle.qrc and change melteshok_drop_qt_style_pictures "
                        "in cmake/windows_link.cmake.")
endfunction()

# What each program takes where Qt is static: Qt's Windows platform and
# its native style (the Vista style up to Qt 6.6, the modern Windows style
# from 6.7 on), linked in, and no other platform (offscreen, minimal) or
# style; and Direct3D loaded only when it is used
# (app/windows/direct3d_on_demand.cpp).
function(melteshok_windows_program target)
    set(styles)
    foreach(style QWindowsVistaStylePlugin QModernWindowsStylePlugin)
        if(TARGET Qt6::${style})
            list(APPEND styles Qt6::${style})
        endif()
    endforeach()
    if(NOT styles)
        message(FATAL_ERROR "This Qt has no native Windows style plugin")
    endif()
    qt_import_plugins(${target}
        INCLUDE_BY_TYPE platforms Qt6::QWindowsIntegrationPlugin
        INCLUDE_BY_TYPE styles ${styles})
    target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/app/windows/direct3d_on_demand.cpp)
    get_property(dropped GLOBAL PROPERTY melteshok_qt_style_pictures_dropped)
    if(dropped)
        target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/app/windows/style_pictures_left_out.cpp)
    endif()
endfunction()

# Every program of the build alike, the game, its tests and the
# benchmarks' floor, so that the programs tested link as the game does:
# called at the end of the top-level CMakeLists.txt.
function(melteshok_windows_programs)
    if(NOT MELTESHOK_WINDOWS_LINK STREQUAL "static" OR NOT TARGET Qt6::Core)
        return()
    endif()
    set(folders ${PROJECT_SOURCE_DIR})
    while(folders)
        list(POP_FRONT folders folder)
        get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
        foreach(target ${targets})
            get_target_property(type ${target} TYPE)
            if(type STREQUAL "EXECUTABLE")
                melteshok_windows_program(${target})
            endif()
        endforeach()
        get_property(subfolders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
        list(APPEND folders ${subfolders})
    endwhile()
endfunction()

# A tool that the Windows build runs on the build machine (the installer's
# side picture, the layout test's reference icon): the CMake project in
# SOURCE_DIR, whose program is NAME, built apart from the cross build with
# the machine's own compiler and Qt.  Defines the target TARGET, on which
# what runs the tool depends, and sets OUT_VAR to the tool's path.
function(melteshok_host_tool target name source_dir out_var)
    include(ExternalProject)
    set(binary_dir ${CMAKE_CURRENT_BINARY_DIR}/${target})
    set(tool ${binary_dir}/${name}${CMAKE_HOST_EXECUTABLE_SUFFIX})
    ExternalProject_Add(${target}
        SOURCE_DIR ${source_dir}
        BINARY_DIR ${binary_dir}
        CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release
        BUILD_BYPRODUCTS ${tool}
        INSTALL_COMMAND ""
        BUILD_ALWAYS ON)
    set(${out_var} ${tool} PARENT_SCOPE)
endfunction()
