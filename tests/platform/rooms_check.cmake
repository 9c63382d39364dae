# Checks the arrows between platform/'s rooms (platform/CMakeLists.txt):
# every include of a platform header names its room, and a room includes
# only itself, the rooms it may depend on, and platform_errors.h.  Of the
# rules' headers in game/, platform/ may include only the error types and
# the timer's re-arm rules (docs/architecture.md).
#   cmake -DPLATFORM_DIR=.../platform -DGAME_DIR=.../game -P rooms_check.cmake
cmake_minimum_required(VERSION 3.20)
set(rooms controls layout picture system)
set(allowed_controls controls layout picture system)
set(allowed_layout layout)
set(allowed_picture picture)
set(allowed_system system)
set(allowed_game exception.h timer_rules.h)
list(JOIN allowed_game " and " allowed_game_text)

file(GLOB game_headers RELATIVE ${GAME_DIR} ${GAME_DIR}/*.h)
if(NOT game_headers)
    message(FATAL_ERROR "no headers in GAME_DIR (${GAME_DIR})")
endif()

set(headers)
foreach(room ${rooms})
    file(GLOB room_headers RELATIVE ${PLATFORM_DIR}/${room} ${PLATFORM_DIR}/${room}/*.h)
    list(APPEND headers ${room_headers})
endforeach()

set(faults)
foreach(room ${rooms})
    file(GLOB files ${PLATFORM_DIR}/${room}/*.h ${PLATFORM_DIR}/${room}/*.cpp)
    foreach(file ${files})
        file(STRINGS ${file} includes REGEX "^#include \"")
        foreach(line ${includes})
            string(REGEX REPLACE "^#include \"([^\"]*)\".*" "\\1" included "${line}")
            if(included MATCHES "^([a-z_]+)/")
                set(target_room ${CMAKE_MATCH_1})
                if(target_room IN_LIST rooms AND NOT target_room IN_LIST allowed_${room})
                    list(APPEND faults "${file}: ${room}/ may not include ${included}")
                endif()
            elseif(included IN_LIST headers)
                list(APPEND faults "${file}: \"${included}\" must name its room")
            endif()
        endforeach()
    endforeach()
endforeach()

# Every file of platform/, platform_errors.h too, against game/'s headers.
file(GLOB_RECURSE files ${PLATFORM_DIR}/*.h ${PLATFORM_DIR}/*.cpp)
foreach(file ${files})
    file(STRINGS ${file} includes REGEX "^#include [\"<]")
    foreach(line ${includes})
        string(REGEX REPLACE "^#include [\"<]([^\">]*)[\">].*" "\\1" included "${line}")
        if(included IN_LIST game_headers AND NOT included IN_LIST allowed_game)
            list(APPEND faults "${file}: platform/ may include of game/ only ${allowed_game_text}, not ${included}")
        endif()
    endforeach()
endforeach()

file(GLOB loose RELATIVE ${PLATFORM_DIR} ${PLATFORM_DIR}/*.h ${PLATFORM_DIR}/*.cpp)
list(REMOVE_ITEM loose platform_errors.h)
foreach(file ${loose})
    list(APPEND faults "platform/${file}: outside the rooms")
endforeach()

if(faults)
    list(JOIN faults "\n" report)
    message(FATAL_ERROR "${report}")
endif()
list(LENGTH headers count)
message(STATUS "platform rooms: ${count} headers, arrows as designed; of game/ only ${allowed_game_text}")
