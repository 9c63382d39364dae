# What the tests build and run with beyond GoogleTest, found once the
# game's own Qt is.  Each is required by the set of tests that needs it
# (MELTESHOK_TESTS: UNIT, the quick ones; ON, all): a missing one is a
# configure error naming it and its Debian package, all of them at once.
# The Makefile's package sets hold the same names: CHECK_PACKAGES (UNIT)
# and TEST_PACKAGES (ON).
set(melteshok_missing)

# A library, or a program (found into the cache variable `var`), that the
# tests need.
macro(melteshok_test_program var program package what)
    find_program(${var} ${program} DOC "${what}")
    if(NOT ${var})
        list(APPEND melteshok_missing "${program} (${package})")
    endif()
endmacro()

if(MELTESHOK_GUI)
    find_package(Qt6 QUIET COMPONENTS Test)
    if(NOT TARGET Qt6::Test)
        list(APPEND melteshok_missing "Qt Test (libqt6test6)")
    endif()
endif()

if(NOT WIN32)
    # LLVM's linker links the test programs (tests/CMakeLists.txt).
    melteshok_test_program(MELTESHOK_LLD ld.lld lld "LLVM's linker, which links the test programs")

    # The Python tests run under pytest with Debian's own interpreter, which
    # the Makefile installs, not whichever python3 comes first on PATH (a
    # pyenv or virtualenv shim without pytest); -DMELTESHOK_PYTHON=...
    # chooses another that has pytest.
    set(MELTESHOK_PYTHON /usr/bin/python3 CACHE FILEPATH "The Python the tests run under, with pytest")
    if(NOT EXISTS "${MELTESHOK_PYTHON}")
        list(APPEND melteshok_missing "${MELTESHOK_PYTHON} (python3)")
    else()
        execute_process(COMMAND ${MELTESHOK_PYTHON} -c "import pytest"
                        RESULT_VARIABLE melteshok_no_pytest OUTPUT_QUIET ERROR_QUIET)
        if(melteshok_no_pytest)
            list(APPEND melteshok_missing "pytest for ${MELTESHOK_PYTHON} (python3-pytest)")
        endif()
    endif()
    # The scripts' check and the release's own checks (small git checkouts).
    melteshok_test_program(MELTESHOK_SHELLCHECK shellcheck shellcheck "shellcheck, which checks the shell scripts")
    melteshok_test_program(MELTESHOK_GIT git git "git, which the release's checks make checkouts with")
    # libfaketime moves the clock of the release check's second set-up
    # (tests/release) and freezes the program's in the end-to-end tests.
    find_file(MELTESHOK_FAKETIME_LIBRARY libfaketime.so.1
              PATHS /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/faketime /usr/lib64/faketime /usr/lib/faketime
              NO_DEFAULT_PATH
              DOC "libfaketime, which moves the clock in the release's checks and the end-to-end tests")
    if(NOT MELTESHOK_FAKETIME_LIBRARY)
        list(APPEND melteshok_missing "libfaketime.so.1 (libfaketime)")
    endif()
    # Every file's licence and copyright, as REUSE reads them (tests/docs).
    melteshok_test_program(MELTESHOK_REUSE reuse reuse "reuse, which checks that every file says its licence")
endif()

if(melteshok_all_tests AND MELTESHOK_GUI AND NOT WIN32)
    # Qt 6.8 and later have a package of their own for the private headers;
    # Qt 6.4 defines the target with its GUI library, whether the headers
    # are installed or not, so the headers' folders are looked for
    # (tests/faults).
    if(NOT TARGET Qt6::GuiPrivate)
        find_package(Qt6 QUIET COMPONENTS GuiPrivate)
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

    # bench/
    find_package(benchmark QUIET)
    if(NOT benchmark_FOUND)
        list(APPEND melteshok_missing "Google Benchmark (libbenchmark-dev)")
    endif()

    # The end-to-end tests' display servers, window manager and X tools
    # (tests/e2e), the install checks' validators (tests/install).
    melteshok_test_program(MELTESHOK_XVFB Xvfb xvfb "the X server of the end-to-end tests")
    melteshok_test_program(MELTESHOK_XDOTOOL xdotool xdotool "what clicks in the end-to-end tests")
    melteshok_test_program(MELTESHOK_XPROP xprop x11-utils "what reads the windows' properties")
    melteshok_test_program(MELTESHOK_OPENBOX openbox openbox "the window manager of the end-to-end tests")
    melteshok_test_program(MELTESHOK_WESTON weston weston "the Wayland server of the end-to-end tests")
    melteshok_test_program(MELTESHOK_XWAYLAND Xwayland xwayland "the X server inside weston")
    melteshok_test_program(MELTESHOK_DESKTOP_FILE_VALIDATE desktop-file-validate desktop-file-utils
                           "the desktop entry's validator")
    melteshok_test_program(MELTESHOK_APPSTREAMCLI appstreamcli appstream "the AppStream data's validator")
    melteshok_test_program(MELTESHOK_GROFF groff groff-base "the manual page's check")
    melteshok_test_program(MELTESHOK_DPKG_SHLIBDEPS dpkg-shlibdeps dpkg-dev "the package's dependencies")
    melteshok_test_program(MELTESHOK_FILE file file "what CPack reads the program's libraries with")
    melteshok_test_program(MELTESHOK_LLVM_SYMBOLIZER llvm-symbolizer llvm "the fuzz reports' symbolizer")
endif()

if(melteshok_missing)
    list(JOIN melteshok_missing ", " melteshok_missing)
    if(melteshok_all_tests)
        set(melteshok_deps "make test-deps")
    else()
        set(melteshok_deps "make check-deps")
    endif()
    message(FATAL_ERROR "MELTESHOK_TESTS is ${MELTESHOK_TESTS}, and the tests need what is missing: "
                        "${melteshok_missing} (`${melteshok_deps}` installs them)")
endif()
