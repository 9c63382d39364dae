# The licence at the top of the tree, LICENSE, against the Debian copyright
# file that the package and the Windows zip carry (app/install/copyright):
# the same MIT text, word for word, and the same holder as its "Files: *".
#   cmake -DSOURCE_DIR=... -P license_check.cmake
cmake_minimum_required(VERSION 3.20)

file(READ ${SOURCE_DIR}/LICENSE license)
file(READ ${SOURCE_DIR}/app/install/copyright copyright)
set(faults)

# LICENSE: "MIT License", the copyright line, then the text.
if(NOT license MATCHES "^MIT License\n\nCopyright \\(c\\) ([^\n]+)\n\n(.*)$")
    message(FATAL_ERROR "LICENSE: not \"MIT License\", a copyright line and the text")
endif()
set(license_holder "${CMAKE_MATCH_1}")
set(license_text "${CMAKE_MATCH_2}")

# The copyright file: the holder of "Files: *", and the stand-alone
# paragraph "License: MIT", its lines indented by one space and its empty
# lines written " .".
if(NOT copyright MATCHES "\nFiles: \\*\nCopyright: ([^\n]+)\nLicense: MIT\n")
    list(APPEND faults "app/install/copyright: no \"Files: *\" paragraph under the MIT licence")
endif()
set(copyright_holder "${CMAKE_MATCH_1}")
if(NOT copyright MATCHES "\n\nLicense: MIT\n((( [^\n]*)?\n)+)")
    message(FATAL_ERROR "app/install/copyright: no stand-alone \"License: MIT\" paragraph")
endif()
set(copyright_text "${CMAKE_MATCH_1}")
string(REGEX REPLACE "(^|\n) \\.\n" "\\1\n" copyright_text "${copyright_text}")
string(REGEX REPLACE "(^|\n) " "\\1" copyright_text "${copyright_text}")

if(NOT license_holder STREQUAL copyright_holder)
    list(APPEND faults "LICENSE names \"${license_holder}\", app/install/copyright \"${copyright_holder}\"")
endif()
if(NOT license_text STREQUAL copyright_text)
    list(APPEND faults "LICENSE and app/install/copyright's \"License: MIT\" differ in their text")
endif()
if(faults)
    list(JOIN faults "\n" report)
    message(FATAL_ERROR "${report}")
endif()
message(STATUS "LICENSE and app/install/copyright: one MIT text, one holder")
