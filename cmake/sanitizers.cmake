# Instrumented builds, each in a build folder of its own (see the Makefile's
# `test`, `fuzz` and `soak`):
#
#   -DMELTESHOK_SANITIZE=ON   AddressSanitizer (LeakSanitizer included) and
#                             UndefinedBehaviorSanitizer over all of our code.
#                             Every report ends the process with an error.
#   -DMELTESHOK_FUZZ=ON       clang only: the same sanitizers plus libFuzzer's
#                             coverage, and tests/fuzz links its targets with
#                             libFuzzer's own main.
#
# Qt, libjpeg and the C++ library stay uninstrumented; the sanitizers see our
# code and whatever of Qt's headers our code compiles.

option(MELTESHOK_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(MELTESHOK_FUZZ "Build the fuzz targets with libFuzzer (clang only; implies the sanitizers)" OFF)

if(NOT MELTESHOK_SANITIZE AND NOT MELTESHOK_FUZZ)
    return()
endif()

set(melteshok_sanitizers address,undefined)
if(MELTESHOK_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "MELTESHOK_FUZZ needs clang (-DCMAKE_CXX_COMPILER=clang++); "
                            "this is ${CMAKE_CXX_COMPILER_ID}")
    endif()
    # Coverage for libFuzzer in every object; only the fuzz targets link its main.
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()

add_compile_options(-fsanitize=${melteshok_sanitizers} -fno-sanitize-recover=all
                    -fno-omit-frame-pointer)
add_link_options(-fsanitize=${melteshok_sanitizers} -fno-sanitize-recover=all)

# The sanitizers' run-time settings for every test ctest runs in this build
# folder, unless the caller has set them already.  ctest reads this file
# together with the test list, so a plain `ctest` here is sanitized too.
set(MELTESHOK_SANITIZER_DIR ${CMAKE_CURRENT_LIST_DIR}/../tests/sanitizers)
get_filename_component(MELTESHOK_SANITIZER_DIR ${MELTESHOK_SANITIZER_DIR} ABSOLUTE)
set(melteshok_env_script ${CMAKE_BINARY_DIR}/sanitizer_environment.cmake)
file(WRITE ${melteshok_env_script} "\
# Written by cmake/sanitizers.cmake.
if(NOT DEFINED ENV{ASAN_OPTIONS})
    set(ENV{ASAN_OPTIONS} \"detect_leaks=1:abort_on_error=0:halt_on_error=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1:verify_asan_link_order=0\")
endif()
if(NOT DEFINED ENV{LSAN_OPTIONS})
    set(ENV{LSAN_OPTIONS} \"suppressions=${MELTESHOK_SANITIZER_DIR}/lsan.supp:print_suppressions=0\")
endif()
# On Wayland, Qt 6.4 loads its EGL integration, and with it Mesa's EGL and
# a DRI driver, to learn whether it may draw a title bar; Mesa unloads the
# driver at exit, and what it never freed is reported from a module that
# is gone, where no suppression can name it.  The game draws with Qt's
# raster engine alone: the sanitized runs go without that integration
# (Qt then says so in two lines), so that what is reported is ours.
if(NOT DEFINED ENV{QT_WAYLAND_CLIENT_BUFFER_INTEGRATION})
    set(ENV{QT_WAYLAND_CLIENT_BUFFER_INTEGRATION} \"none\")
endif()
if(NOT DEFINED ENV{UBSAN_OPTIONS})
    set(ENV{UBSAN_OPTIONS} \"print_stacktrace=1:halt_on_error=1:suppressions=${MELTESHOK_SANITIZER_DIR}/ubsan.supp\")
endif()
")
set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY TEST_INCLUDE_FILES ${melteshok_env_script})
