# Builds the Windows installer from the zip: the zip is unpacked, the list
# of its files written as NSIS macros (so that the uninstaller removes
# exactly the files installed), and app/windows/installer.nsi compiled with
# makensis, whose warnings count as errors.
#
#   cmake -DZIP=game.zip -DOUTPUT=setup.exe -DVERSION=1.0 -DICON=horse.ico
#         -DPICTURE=side.bmp -DSCRIPT=installer.nsi -DWORK=folder [-DSIGN=sign.sh]
#         -P installer.cmake
#
# PICTURE is the 164 x 314 BMP beside the welcome and finish pages
# (drawn from the horse by side_picture_tool.cpp).
#
# With SIGN, and a key given to it (WINDOWS_SIGN_PKCS12 and
# WINDOWS_SIGN_PASSWORD_FILE in the environment), the uninstaller that the
# installer writes and the installer itself are signed as makensis makes
# them.
#
# WORK is this script's own folder in the build folder: files/ (the zip
# unpacked), files.nsh (the list) and makensis.log.
foreach(name ZIP OUTPUT VERSION ICON PICTURE SCRIPT WORK)
    if(NOT DEFINED ${name})
        message(FATAL_ERROR "installer.cmake: -D${name}=... is missing")
    endif()
endforeach()
if(NOT EXISTS "${ZIP}")
    message(FATAL_ERROR "installer.cmake: ${ZIP} is missing: the zip is made first (cpack -G ZIP)")
endif()
find_program(MAKENSIS makensis)
if(NOT MAKENSIS)
    message(FATAL_ERROR "installer.cmake: makensis is not installed (make windows-deps installs nsis)")
endif()

set(files_dir "${WORK}/files")
file(REMOVE_RECURSE "${files_dir}")
file(MAKE_DIRECTORY "${files_dir}")
file(ARCHIVE_EXTRACT INPUT "${ZIP}" DESTINATION "${files_dir}")
# The zip holds one folder with the game in it.
file(GLOB top RELATIVE "${files_dir}" "${files_dir}/*")
list(LENGTH top count)
if(NOT count EQUAL 1 OR NOT IS_DIRECTORY "${files_dir}/${top}")
    message(FATAL_ERROR "installer.cmake: ${ZIP} should hold one folder, not: ${top}")
endif()
set(game_dir "${files_dir}/${top}")
if(NOT EXISTS "${game_dir}/melteshok.exe")
    message(FATAL_ERROR "installer.cmake: ${ZIP} has no melteshok.exe")
endif()

# A file's name as NSIS reads it: "$" would start a variable (Windows
# allows no '"' in names).
function(nsis_escape out text)
    string(REPLACE "$" "$$" text "${text}")
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${game_dir}" "${game_dir}/*")
file(GLOB_RECURSE folders LIST_DIRECTORIES true RELATIVE "${game_dir}" "${game_dir}/*")
list(SORT files)
set(install "!macro INSTALL_FILES\n")
set(each_file "!macro FOR_EACH_FILE MACRO\n")
set(last_folder "-")
set(bytes 0)
foreach(file ${files})
    file(SIZE "${game_dir}/${file}" size)
    math(EXPR bytes "${bytes} + ${size}")
    get_filename_component(folder "${file}" DIRECTORY)
    string(REPLACE "/" "\\" windows_file "${file}")
    string(REPLACE "/" "\\" windows_folder "${folder}")
    if(NOT folder STREQUAL last_folder)
        if(folder STREQUAL "")
            string(APPEND install "  SetOutPath \"$INSTDIR\"\n")
        else()
            nsis_escape(out "${windows_folder}")
            string(APPEND install "  SetOutPath \"$INSTDIR\\${out}\"\n")
        endif()
        set(last_folder "${folder}")
    endif()
    nsis_escape(source "${game_dir}/${file}")
    string(APPEND install "  File \"${source}\"\n")
    nsis_escape(path "${windows_file}")
    string(APPEND each_file "  !insertmacro \${MACRO} \"${path}\"\n")
endforeach()

# The folders, deepest first, so that each is empty when its turn comes.
set(each_folder "!macro FOR_EACH_FOLDER MACRO\n")
list(REMOVE_ITEM folders ${files})
list(SORT folders ORDER DESCENDING)
foreach(folder ${folders})
    string(REPLACE "/" "\\" windows_folder "${folder}")
    nsis_escape(path "${windows_folder}")
    string(APPEND each_folder "  !insertmacro \${MACRO} \"${path}\"\n")
endforeach()

file(WRITE "${WORK}/files.nsh"
     "; The files of ${top}, made by app/windows/installer.cmake.\n"
     "!define GAME_BYTES ${bytes}\n\n"
     "${install}!macroend\n\n${each_file}!macroend\n\n${each_folder}!macroend\n")

# makensis stores each file's modification time with it, the side picture
# as well as the game's files.  Those come out of the zip with the zip's
# times; the picture, drawn during the build, would carry the build's time,
# so a copy of it takes SOURCE_DATE_EPOCH when that is set.
set(picture "${PICTURE}")
if(NOT "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
    if(NOT "$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[0-9]+$")
        message(FATAL_ERROR "installer.cmake: SOURCE_DATE_EPOCH is not a number of seconds: $ENV{SOURCE_DATE_EPOCH}")
    endif()
    set(picture "${WORK}/side-picture.bmp")
    configure_file("${PICTURE}" "${picture}" COPYONLY)
    execute_process(COMMAND touch -d "@$ENV{SOURCE_DATE_EPOCH}" "${picture}"
                    RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "installer.cmake: cannot set the time of ${picture}")
    endif()
endif()

get_filename_component(output_dir "${OUTPUT}" DIRECTORY)
file(MAKE_DIRECTORY "${output_dir}")
set(sign_option)
if(SIGN AND NOT "$ENV{WINDOWS_SIGN_PKCS12}$ENV{WINDOWS_SIGN_PASSWORD_FILE}" STREQUAL "")
    set(sign_option "-DSIGN_COMMAND=${SIGN}")
endif()
file(REMOVE "${OUTPUT}")
execute_process(
    COMMAND "${MAKENSIS}" -V2 -WX -INPUTCHARSET UTF8 ${sign_option}
            "-DVERSION=${VERSION}" "-DFILE_LIST=${WORK}/files.nsh"
            "-DICON=${ICON}" "-DPICTURE=${picture}" "-DOUTFILE=${OUTPUT}" "${SCRIPT}"
    RESULT_VARIABLE failed
    OUTPUT_VARIABLE output
    ERROR_VARIABLE output)
file(WRITE "${WORK}/makensis.log" "${output}")
# -WX makes a warning fail the build; a warning printed all the same fails
# it too.
if(failed OR output MATCHES "[Ww]arning")
    file(REMOVE "${OUTPUT}")
    message(FATAL_ERROR "makensis failed or warned (${WORK}/makensis.log):\n${output}")
endif()
file(SIZE "${OUTPUT}" size)
math(EXPR size_kb "${size} / 1024")
message(STATUS "The installer: ${OUTPUT} (${size_kb} KiB)")
