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

# After find_package(Qt6): Qt must be of the kind asked for, else the
# program would need DLLs that the zip does not carry, or carry ones that
# it does not need.
function(melteshok_check_windows_qt)
    get_target_property(type Qt6::Core TYPE)
    if(MELTESHOK_WINDOWS_LINK STREQUAL "static" AND NOT type STREQUAL "STATIC_LIBRARY")
        message(FATAL_ERROR "MELTESHOK_WINDOWS_LINK is static but this Qt is not "
                            "(tools/windows/build_deps.sh --link static builds one)")
    elseif(MELTESHOK_WINDOWS_LINK STREQUAL "shared" AND type STREQUAL "STATIC_LIBRARY")
        message(FATAL_ERROR "MELTESHOK_WINDOWS_LINK is shared but this Qt is static "
                            "(tools/windows/build_deps.sh --link shared builds one)")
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
    # (A Qt that links them some other way keeps them: the programs are
    # then only larger.)
    message(STATUS "Qt's common style pictures stay in the programs: this Qt has no object of qstyle.qrc")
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
