# The browser build: WebAssembly made by emscripten, against the static,
# single-threaded Qt for wasm that tools/web/build_qt.sh builds (its
# settings, written beside it, come with cmake -C; the Makefile's web
# targets give them).
#
# The program throws and catches its own errors (the platform's error
# objects): emscripten's JavaScript-based exceptions carry them.  (wasm's
# native exceptions crash this binaryen when the code is also asyncified,
# and Qt's asyncify is what a nested event loop would need.)
add_compile_options(-fexceptions)
add_link_options(-fexceptions)

# The licences the page's folder carries (tools/web/build_qt.sh gathers
# them from the sources it built).
set(MELTESHOK_WEB_LICENSES "" CACHE PATH "Licences of Qt, libjpeg-turbo and emscripten to ship")
