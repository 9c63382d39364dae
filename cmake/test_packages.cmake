# What the tests build with beyond GoogleTest, found once the game's own Qt
# is: Qt Test; on Linux also Qt's private headers (tests/faults; Debian:
# qt6-base-private-dev), Google Benchmark (bench/; libbenchmark-dev),
# LLVM's linker, which links the test programs (tests/CMakeLists.txt; lld),
# and pytest, which runs the Python tests (python3-pytest).
# MELTESHOK_TESTS=ON requires each; AUTO leaves the whole test set out
# (melteshok_build_tests OFF) when one is missing, never a part of it.
if(MELTESHOK_TESTS STREQUAL "AUTO")
    set(melteshok_find QUIET)
else()
    set(melteshok_find REQUIRED)
endif()
set(melteshok_missing)

find_package(Qt6 ${melteshok_find} COMPONENTS Test)
if(NOT TARGET Qt6::Test)
    list(APPEND melteshok_missing "Qt Test (libqt6test6)")
endif()

if(NOT WIN32)
    # Qt 6.8 and later have a package of their own for the private headers;
    # Qt 6.4 defines the target with its GUI library, whether the headers
    # are installed or not, so the headers' folders are looked for.
    if(NOT TARGET Qt6::GuiPrivate)
        find_package(Qt6 ${melteshok_find} COMPONENTS GuiPrivate)
    endif()
    set(melteshok_private_headers OFF)
    if(TARGET Qt6::GuiPrivate)
        get_target_property(melteshok_private_dirs Qt6::GuiPrivate INTERFACE_INCLUDE_DIRECTORIES)
        set(melteshok_private_headers ON)
        foreach(dir ${melteshok_private_dirs})
            if(NOT dir MATCHES "\\$<" AND NOT IS_DIRECTORY "${dir}")
                set(melteshok_private_headers OFF)
            endif()
        endforeach()
    endif()
    if(NOT melteshok_private_headers)
        list(APPEND melteshok_missing "Qt's private headers (qt6-base-private-dev)")
    endif()

    find_package(benchmark ${melteshok_find})
    if(NOT benchmark_FOUND)
        list(APPEND melteshok_missing "Google Benchmark (libbenchmark-dev)")
    endif()

    find_program(MELTESHOK_LLD ld.lld DOC "LLVM's linker, which links the test programs")
    if(NOT MELTESHOK_LLD)
        list(APPEND melteshok_missing "LLVM's linker (lld)")
    endif()

    # Debian's pytest, with Debian's Python: the Python tests' runner.
    find_program(MELTESHOK_PYTEST pytest-3 DOC "pytest, which runs the Python tests")
    if(NOT MELTESHOK_PYTEST)
        list(APPEND melteshok_missing "pytest (python3-pytest)")
    endif()
endif()

if(melteshok_missing)
    list(JOIN melteshok_missing ", " melteshok_missing)
    if(MELTESHOK_TESTS STREQUAL "AUTO")
        set(melteshok_build_tests OFF)
        message(STATUS "Not found: ${melteshok_missing}. The tests and benchmarks are left out "
                       "(`make test-deps` installs what they need).")
    else()
        message(FATAL_ERROR "MELTESHOK_TESTS is ON, and these are missing: ${melteshok_missing} "
                            "(`make test-deps` installs them)")
    endif()
endif()
