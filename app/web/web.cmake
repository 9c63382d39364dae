# The browser build: the page.
#
# Included from app/CMakeLists.txt after the `melteshok` target is defined.
# `cmake --build build-web --target melteshok web_page` gives, in the build
# folder, the page's whole folder:
#   index.html        the page: the game's screen, a line while it loads,
#                     the sentences for a browser without WebAssembly or
#                     scripts, the page after the game has ended (page.js)
#   melteshok.js      emscripten's runtime for the program
#   melteshok.wasm    the program, with Qt (its wasm platform),
#                     libjpeg-turbo and the C and C++ libraries linked in
#   qtloader.js       Qt's loader of the program
#   horse.ico         the tab's icon
#   README.txt        for whoever unpacks the zip: serve it over HTTP
#   licenses/         the licences of all of it
# and the same folder zipped as melteshok-1.0-web.zip (make_zip.py: the
# same bytes from every build of one commit).  Nothing in it is
# fetched from anywhere else.
set(melteshok_web_dir ${CMAKE_CURRENT_LIST_DIR})

# A program the page starts: Qt's wasm platform linked in (Debian's Qt
# names no plugin by itself); a module whose entry function is
# melteshok_entry (qtloader.js calls it), with the runtime methods Qt's
# platform calls, the memory Qt asks for, and Qt's use of embind.  The
# browser tests' own programs are made alike.  The link writes the
# functions' names beside the program (NAME.js.symbols, not shipped): the
# module itself carries none, and the benchmarks find a function's place
# in it by them.
function(melteshok_web_program target)
    qt_import_plugins(${target} INCLUDE_BY_TYPE platforms Qt6::QWasmIntegrationPlugin)
    target_link_options(${target} PRIVATE
        "SHELL:-s MODULARIZE=1" "SHELL:-s EXPORT_NAME=melteshok_entry"
        "SHELL:-s EXPORTED_RUNTIME_METHODS=UTF16ToString,stringToUTF16,JSEvents,specialHTMLTargets,FS,callMain"
        "SHELL:-s INITIAL_MEMORY=50MB" "SHELL:-s MAXIMUM_MEMORY=4GB" "--emit-symbol-map")
    target_link_libraries(${target} PRIVATE embind)
endfunction()
melteshok_web_program(melteshok)

find_file(MELTESHOK_QTLOADER qtloader.js PATHS ${MELTESHOK_WEB_QT}/plugins/platforms
          NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT MELTESHOK_QTLOADER)
    message(FATAL_ERROR "Qt's qtloader.js is not in ${MELTESHOK_WEB_QT}/plugins/platforms "
                        "(tools/web/build_qt.sh builds that Qt)")
endif()

set(melteshok_web_files
    ${melteshok_web_dir}/index.html
    ${melteshok_web_dir}/page.js
    ${melteshok_web_dir}/README.txt
    ${MELTESHOK_QTLOADER})
set(melteshok_web_outputs)
set(melteshok_web_names horse.ico melteshok.js melteshok.wasm licenses)
foreach(file ${melteshok_web_files})
    get_filename_component(name ${file} NAME)
    list(APPEND melteshok_web_names ${name})
    add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/${name}
                       COMMAND ${CMAKE_COMMAND} -E copy ${file} ${PROJECT_BINARY_DIR}/${name}
                       DEPENDS ${file} VERBATIM)
    list(APPEND melteshok_web_outputs ${PROJECT_BINARY_DIR}/${name})
endforeach()
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/horse.ico
                   COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/assets/horse.ico
                           ${PROJECT_BINARY_DIR}/horse.ico
                   DEPENDS ${PROJECT_SOURCE_DIR}/assets/horse.ico VERBATIM)
list(APPEND melteshok_web_outputs ${PROJECT_BINARY_DIR}/horse.ico)

# The licences: the game's own, and those the cache's build gathered.
set(melteshok_web_licenses ${PROJECT_BINARY_DIR}/licenses/melteshok.txt)
add_custom_command(OUTPUT ${melteshok_web_licenses}
                   COMMAND ${CMAKE_COMMAND} -E rm -rf ${PROJECT_BINARY_DIR}/licenses
                   COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/licenses
                   COMMAND ${CMAKE_COMMAND} -E copy_directory ${MELTESHOK_WEB_LICENSES}
                           ${PROJECT_BINARY_DIR}/licenses
                   COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/LICENSE
                           ${melteshok_web_licenses}
                   DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE ${MELTESHOK_WEB_LICENSES}/Qt/settings.txt
                   VERBATIM)

# The zip: the folder's files under melteshok-1.0-web/, in name order,
# mode 0644, time-stamped with SOURCE_DATE_EPOCH when it is given.
find_program(MELTESHOK_PYTHON3 NAMES python3 REQUIRED NO_CMAKE_FIND_ROOT_PATH)
set(melteshok_web_zip ${PROJECT_BINARY_DIR}/melteshok-${PROJECT_VERSION}-web.zip)
add_custom_command(OUTPUT ${melteshok_web_zip}
                   COMMAND ${MELTESHOK_PYTHON3} ${melteshok_web_dir}/make_zip.py ${melteshok_web_zip}
                           melteshok-${PROJECT_VERSION}-web ${PROJECT_BINARY_DIR}
                           ${melteshok_web_names}
                   DEPENDS melteshok ${melteshok_web_outputs} ${melteshok_web_licenses}
                           ${melteshok_web_dir}/make_zip.py
                   VERBATIM)
add_custom_target(web_page ALL DEPENDS ${melteshok_web_outputs} ${melteshok_web_licenses}
                                       ${melteshok_web_zip})
