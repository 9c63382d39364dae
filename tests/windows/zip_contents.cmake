# The zip as a player gets it: unpacked afresh into DIR, it must hold the
# program and the licences of all that is in it, and nothing else: with
# LINK static (Qt, its Windows platform and native style, libjpeg-turbo
# and the compiler's runtime linked into the program) no library beside it;
# with LINK shared the Qt libraries with the Windows platform and a native
# style, and the compiler's runtime.
#   cmake -DZIP=melteshok-1.0-windows-x64.zip -DPACKAGE=melteshok-1.0-windows-x64 -DDIR=zip-check
#         -DLINK=static -P zip_contents.cmake
cmake_minimum_required(VERSION 3.20)
if(NOT EXISTS "${ZIP}")
    message(FATAL_ERROR "${ZIP} is missing (make windows makes it)")
endif()
if(NOT LINK MATCHES "^(static|shared)$")
    message(FATAL_ERROR "zip_contents.cmake: -DLINK=static or shared")
endif()
file(REMOVE_RECURSE "${DIR}")
file(MAKE_DIRECTORY "${DIR}")
file(ARCHIVE_EXTRACT INPUT "${ZIP}" DESTINATION "${DIR}")
file(GLOB tops RELATIVE "${DIR}" "${DIR}/*")
if(NOT tops STREQUAL "${PACKAGE}")
    message(FATAL_ERROR "the zip should hold one folder, ${PACKAGE}; it holds: ${tops}")
endif()
set(root "${DIR}/${tops}")

set(faults)
# Each required file, with a text it must contain where it is a text.
set(required
    "melteshok.exe|"
    "licenses/melteshok.txt|Мельтешок"
    "licenses/Qt/LGPL-3.0-only.txt|GNU LESSER GENERAL PUBLIC LICENSE"
    "licenses/Qt/GPL-3.0-only.txt|GNU GENERAL PUBLIC LICENSE"
    "licenses/libjpeg-turbo/LICENSE.md|libjpeg-turbo"
    "licenses/libjpeg-turbo/README.ijg|Independent JPEG Group"
    "licenses/mingw-w64/gcc-mingw-w64-base.txt|GCC RUNTIME LIBRARY EXCEPTION"
    "licenses/mingw-w64/mingw-w64-common.txt|winpthreads")
if(LINK STREQUAL "static")
    # What the LGPL asks of a program with Qt linked in: where Qt's source
    # is, how it was built, and how to link the game with another Qt.
    list(APPEND required
        "licenses/Qt/RELINKING.txt|apt-get source qt6-base="
        "licenses/Qt/RELINKING.txt|-DBUILD_SHARED_LIBS=OFF"
        "licenses/Qt/RELINKING.txt|make windows"
        "licenses/Qt/RELINKING.txt|-DMELTESHOK_WINDOWS_ROOTS=")
else()
    list(APPEND required
        "Qt6Core.dll|" "Qt6Gui.dll|" "Qt6Widgets.dll|"
        "platforms/qwindows.dll|"
        "libgcc_s_seh-1.dll|" "libstdc++-6.dll|" "libwinpthread-1.dll|" "libssp-0.dll|"
        "licenses/Qt/SOURCE.txt|apt-get source qt6-base")
endif()
foreach(entry ${required})
    string(REPLACE "|" ";" parts "${entry}")
    list(GET parts 0 file)
    list(LENGTH parts count)
    if(NOT EXISTS "${root}/${file}")
        list(APPEND faults "missing: ${file}")
    elseif(count GREATER 1)
        list(GET parts 1 marker)
        if(NOT marker STREQUAL "")
            file(READ "${root}/${file}" text)
            string(FIND "${text}" "${marker}" at)
            if(at LESS 0)
                list(APPEND faults "${file} does not say \"${marker}\"")
            endif()
        endif()
    endif()
endforeach()

if(LINK STREQUAL "static")
    # One program and its licences: a library or plugin beside it would
    # be left behind when Explorer takes the program alone out of the zip.
    file(GLOB_RECURSE files RELATIVE "${root}" "${root}/*")
    foreach(file ${files})
        if(NOT file STREQUAL "melteshok.exe" AND NOT file MATCHES "^licenses/")
            list(APPEND faults "not the program or a licence: ${file}")
        endif()
    endforeach()
else()
    # Windows' own look: the Vista style up to Qt 6.6, the modern Windows
    # styles from Qt 6.7 on.
    file(GLOB styles "${root}/styles/qwindowsvistastyle.dll" "${root}/styles/qmodernwindowsstyle.dll")
    if(NOT styles)
        list(APPEND faults "missing: styles/ with Qt's native Windows style")
    endif()
endif()

if(faults)
    list(JOIN faults "\n" report)
    message(FATAL_ERROR "${ZIP}:\n${report}")
endif()
message(STATUS "${ZIP}: complete")
