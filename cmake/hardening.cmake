# The ordinary builds are hardened the way Debian builds its packages
# (dpkg-buildflags with hardening=+all):
#
#   -D_FORTIFY_SOURCE=2           checked string and memory functions; needs
#                                 optimisation, so only in the optimised
#                                 build types (RelWithDebInfo is the default)
#   -fstack-protector-strong      stack canaries
#   -fstack-clash-protection      large stack frames probed page by page
#   -fcf-protection               control-flow protection (x86)
#   PIE                           position-independent executables
#   -Wl,-z,relro -Wl,-z,now       relocations resolved at start, then read-only
#
# The Windows build (mingw-w64) takes what its compiler and linker offer of
# these; see below.  The sanitized and fuzz builds (cmake/sanitizers.cmake) keep their own flags.

set(MELTESHOK_HARDENED OFF)
if(MELTESHOK_SANITIZE OR MELTESHOK_FUZZ)
    return()
endif()
# WebAssembly runs in the browser's sandbox: its memory is checked on
# every access, and it has no stack to smash, no ELF relocations to guard
# and no address space to randomise.
if(EMSCRIPTEN)
    return()
endif()
set(MELTESHOK_HARDENED ON)

include(CheckCXXCompilerFlag)
include(CheckPIESupported)

set(melteshok_optimised "$<CONFIG:Release,RelWithDebInfo,MinSizeRel>")
# -U first: a -D_FORTIFY_SOURCE of another level from the environment's flags
# would otherwise be redefined with a warning.
add_compile_options("$<${melteshok_optimised}:-U_FORTIFY_SOURCE>"
                    "$<${melteshok_optimised}:-D_FORTIFY_SOURCE=2>")

if(WIN32)
    # mingw-w64: GCC 12 fails with an internal error on stack-clash
    # protection, so it is left out; the stack protector's checks live in
    # libssp (-fstack-protector-strong at link time too: linked in with a
    # static Qt, libssp-0.dll beside the program with a shared one).  The
    # program is marked for address space randomisation (high entropy) and
    # data execution prevention; PE images have no RELRO.
    set(melteshok_hardening_flags -fstack-protector-strong -fcf-protection)
else()
    set(melteshok_hardening_flags -fstack-protector-strong -fstack-clash-protection -fcf-protection)
endif()

foreach(flag ${melteshok_hardening_flags})
    string(MAKE_C_IDENTIFIER "MELTESHOK_HAS${flag}" var)
    check_cxx_compiler_flag(${flag} ${var})
    if(${var})
        add_compile_options(${flag})
    endif()
endforeach()

if(WIN32)
    add_link_options(-fstack-protector-strong LINKER:--dynamicbase LINKER:--high-entropy-va
                     LINKER:--nxcompat)
    return()
endif()

check_pie_supported(OUTPUT_VARIABLE melteshok_pie_output LANGUAGES CXX)
if(CMAKE_CXX_LINK_PIE_SUPPORTED)
    set(CMAKE_POSITION_INDEPENDENT_CODE ON)
else()
    message(WARNING "The linker cannot make position-independent executables: ${melteshok_pie_output}")
endif()

add_link_options(LINKER:-z,relro LINKER:-z,now)
