# Two commands do all the set-up: `make run` and `make test`; `make check` is
# the quick loop over the same build folder.
BUILD    ?= build
JOBS     ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE    ?= cmake
CTEST    ?= ctest

# The sanitized build (AddressSanitizer, LeakSanitizer, UBSan) and the fuzz
# build (clang, libFuzzer), each in a folder of its own.
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
CLANGXX    ?= clang++
# Seconds each fuzz target runs: `make fuzz` (FUZZ_SECONDS=300 for longer),
# and within `make test`.
FUZZ_SECONDS      ?= 60
FUZZ_TEST_SECONDS ?= 20
FUZZ_TARGETS      := layout picture
# Random events of `make soak` (`make test` runs 20,000 in each build).
SOAK_EVENTS ?= 100000

# The Debian packages, by names that hold on Debian 12 and 13 alike.
# Building and playing the game (`make run`, `make deps`); the window
# manager's hints are set through libxcb.  Qt's X11 platform plugin comes
# with its GUI library (libqt6gui6, under qt6-base-dev), its Wayland plugin
# with qt6-wayland: without it, a desktop with no X display has nowhere to
# show the game.
PACKAGES      := cmake make ninja-build ccache g++ qt6-base-dev qt6-wayland libjpeg-dev \
                 libx11-dev libxcb1-dev fonts-dejavu-core
# What `make package` adds: dpkg-shlibdeps (dpkg-dev) and file, with which
# CPack finds the libraries the program links.
PACKAGE_PACKAGES := dpkg-dev file
# What the quick tests add (`make check`, `make check-deps`): GoogleTest,
# Qt Test, lld (which links the test programs, quicker than the system's
# linker), Python with pytest (the Python tests), shellcheck, git, the
# locales' sources and libfaketime (the release's own checks), reuse (every
# file's licence).
CHECK_PACKAGES := libgtest-dev libqt6test6 lld python3 python3-pytest shellcheck git locales libfaketime \
                  reuse
# What every test, the benchmarks and the fuzzing add beyond those (`make
# test`, `make test-deps`): Google Benchmark, Qt's private headers, X and
# Wayland servers with their tools, Mesa's drivers (which every desktop
# has, and Qt's EGL integration loads), the install checks'
# validators, clang with libFuzzer and llvm-symbolizer (so that a fuzz
# finding's report names functions and lines), and what `make package`
# needs.
TEST_PACKAGES := $(CHECK_PACKAGES) qt6-base-private-dev libbenchmark-dev \
                 xvfb xdotool x11-utils openbox \
                 weston xwayland libgl1-mesa-dri \
                 desktop-file-utils appstream groff-base \
                 clang libclang-rt-dev llvm \
                 $(PACKAGE_PACKAGES)

# The Windows build (`make windows`, `make windows-test`), cross-built with
# mingw-w64 against Qt and libjpeg-turbo built once from Debian's sources:
# the host Qt's tools, the cross compiler, the host compiler (for the tool
# that draws the installer's side picture), what fetches and unpacks the
# sources, and what signs the Windows files when a key is given.  The tests
# run the Windows programs under Wine on Xvfb, with the
# Linux end-to-end tools driving the zip's program.
# WINDOWS_LINK: static (the default) links Qt, libjpeg-turbo and the
# compiler's runtime into one melteshok.exe; shared builds the game as it
# was first shipped, Qt's DLLs beside it, in a folder of its own
# (build-windows-shared), from a Qt of its own in the cache.
WINDOWS_LINK       ?= static
WINDOWS_BUILD      ?= build-windows$(if $(filter shared,$(WINDOWS_LINK)),-shared)
WINDOWS_CACHE      ?= $(or $(XDG_CACHE_HOME),$(HOME)/.cache)/melteshok/windows
WINDOWS_SETTINGS   := $(WINDOWS_CACHE)/$(WINDOWS_LINK)/windows-deps.cmake
WINDOWS_PACKAGES   := cmake make ninja-build g++ g++-mingw-w64-x86-64-posix qt6-base-dev \
                      qt6-base-private-dev libjpeg-dev dpkg-dev xz-utils patch perl nsis \
                      osslsigncode openssl fakeroot
WINDOWS_TEST_PACKAGES := wine64 fonts-wine googletest locales python3-pytest $(TEST_PACKAGES)
# What the benchmarks under Wine add (`make windows-bench`): the debugger
# that counts the picture's decodes inside the Windows programs.
WINDOWS_BENCH_PACKAGES := gdb
WINDOWS_ZIP        := $(WINDOWS_BUILD)/melteshok-1.0-windows-x64.zip
WINDOWS_INSTALLER  := $(WINDOWS_BUILD)/melteshok-1.0-windows-x64-setup.exe

# The browser build (`make web`, `make web-run`, `make web-test`): Qt for
# WebAssembly and libjpeg-turbo built once from Debian 13's sources with
# its emscripten, in $(WEB_CACHE).  On Debian 12, whose emscripten is too
# old, all of it runs in a minimal Debian 13 root made there with
# debootstrap (tools/web/build_root.sh); on Debian 13, directly.  The
# host itself needs debootstrap (Debian 12), Python for the local server
# and xdg-open; the build's and the tests' own packages are installed
# where the build runs (tools/web/run.sh): the toolchain (listed in
# build_root.sh), and for the tests GoogleTest's source, Chromium and the
# DevTools client's Python modules.
WEB_BUILD          ?= build-web
WEB_CACHE          ?= $(or $(XDG_CACHE_HOME),$(HOME)/.cache)/melteshok/web
WEB_RUN            := tools/web/run.sh $(WEB_CACHE)
WEB_HOST_PACKAGES  := debootstrap python3 xdg-utils
WEB_TEST_PACKAGES  := googletest chromium python3-pytest python3-websockets python3-pil
# What the browser's benchmarks add (`make web-bench`): brotli, which packs
# the page's files for the size rows as a web server would.
WEB_BENCH_PACKAGES := brotli
WEB_SETTINGS       := $(WEB_CACHE)/web-deps.cmake
WEB_ZIP            := $(WEB_BUILD)/melteshok-1.0-web.zip

SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

# The time stamps of what is built: the commit's time unless given.  rcc
# (the resources), CPack (the package's and zip's entries), binutils (PE
# time stamps) and the signature take it in place of the time.
SOURCE_DATE_EPOCH ?= $(shell git log -1 --format=%ct 2>/dev/null)
ifneq ($(SOURCE_DATE_EPOCH),)
export SOURCE_DATE_EPOCH
endif
# More settings for the first cmake run of a build folder (make release
# passes -DMELTESHOK_REPRODUCIBLE=ON).
CONFIGURE_FLAGS ?=
# Each build folder is made with Ninja, with ccache in front of the
# compilers (CCACHE= leaves it out), when it is first configured: a folder
# made before keeps its generator until it is removed (make clean).  A
# release's builds (MELTESHOK_REPRODUCIBLE) never take objects from the
# cache: `make release-check` compares two builds made apart.
GENERATOR ?= Ninja
CCACHE    ?= ccache
LAUNCHERS := $(if $(findstring MELTESHOK_REPRODUCIBLE=ON,$(CONFIGURE_FLAGS)),,$(if $(CCACHE),\
                 -DCMAKE_C_COMPILER_LAUNCHER=$(CCACHE) -DCMAKE_CXX_COMPILER_LAUNCHER=$(CCACHE)))
SETUP     := -G "$(GENERATOR)" $(LAUNCHERS)

# `make release`: the source, the Debian package, the Windows zip and
# installer and their checksums, the same bytes from any clone of a commit;
# `make release-check` builds it twice, set up differently, and compares.
RELEASE          ?= build-release
RELEASE_PACKAGES := git diffoscope-minimal libarchive-tools unzip xxd libfaketime locales

.PHONY: all build configure test-configure check-configure deps check-deps test-deps package-deps run test check install package bench \
        clean \
        asan-build asan-test fuzz fuzz-build fuzz-run soak \
        windows windows-deps windows-test-deps windows-libraries windows-configure windows-test \
        windows-bench windows-startup \
        web web-deps web-libraries web-configure web-run web-test web-bench \
        release release-check release-check-deps

PREFIX   ?= /usr/local

all: build

# Installs the packages named in $(1) that are missing (asking dpkg once
# about all of them); on a system without apt it lists them all and stops.
define install_packages
	@if ! command -v apt-get >/dev/null 2>&1 || ! command -v dpkg-query >/dev/null 2>&1; then \
	    echo "This is not a Debian system; install these packages by hand: $(strip $(1))" >&2; \
	    exit 1; \
	fi; \
	installed=" $$(dpkg-query -W -f='$${Status} $${Package}\n' $(1) 2>/dev/null | \
	               sed -n 's/^install ok installed //p' | tr '\n' ' ')"; \
	missing=""; \
	for p in $(1); do \
	    case "$$installed" in *" $$p "*) ;; *) missing="$$missing $$p" ;; esac; \
	done; \
	if [ -n "$$missing" ]; then \
	    echo "Installing:$$missing"; \
	    $(SUDO) apt-get update -q && \
	    DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -q --no-install-recommends $$missing; \
	else \
	    echo "All packages are installed."; \
	fi
endef

deps:
	$(call install_packages,$(PACKAGES))

check-deps:
	$(call install_packages,$(PACKAGES) $(CHECK_PACKAGES))

test-deps:
	$(call install_packages,$(PACKAGES) $(TEST_PACKAGES))

package-deps:
	$(call install_packages,$(PACKAGES) $(PACKAGE_PACKAGES))

# Configured once, the game alone (MELTESHOK_TESTS=OFF, the default); `make
# check` and `make test` configure the folder again with their tests.
configure:
	@[ -f $(BUILD)/CMakeCache.txt ] || $(CMAKE) -S . -B $(BUILD) $(SETUP) $(CONFIGURE_FLAGS)

build: configure
	$(CMAKE) --build $(BUILD) -j $(JOBS)

# Only what playing needs: the program, not the tests.
run: deps
	$(MAKE) configure
	$(CMAKE) --build $(BUILD) -j $(JOBS) --target melteshok
	./$(BUILD)/melteshok

# Every test (MELTESHOK_TESTS=ON): a folder configured with fewer (`make
# run`, `make check`) is configured again to get them.
test-configure:
	@if [ ! -f $(BUILD)/CMakeCache.txt ]; then \
	    $(CMAKE) -S . -B $(BUILD) $(SETUP) -DMELTESHOK_TESTS=ON $(CONFIGURE_FLAGS); \
	elif ! grep -qx 'MELTESHOK_TESTS:STRING=ON' $(BUILD)/CMakeCache.txt; then \
	    $(CMAKE) -S . -B $(BUILD) -DMELTESHOK_TESTS=ON; \
	fi

# The quick tests at least (MELTESHOK_TESTS=UNIT); a folder with every test
# keeps them.
check-configure:
	@if [ ! -f $(BUILD)/CMakeCache.txt ]; then \
	    $(CMAKE) -S . -B $(BUILD) $(SETUP) -DMELTESHOK_TESTS=UNIT $(CONFIGURE_FLAGS); \
	elif ! grep -qx 'MELTESHOK_TESTS:STRING=\(ON\|UNIT\)' $(BUILD)/CMakeCache.txt; then \
	    $(CMAKE) -S . -B $(BUILD) -DMELTESHOK_TESTS=UNIT; \
	fi

# The plain suite, the same suite sanitized, then each fuzz target briefly.
test: test-deps
	$(MAKE) test-configure
	$(MAKE) build
	cd $(BUILD) && $(CTEST) --no-tests=error --output-on-failure -j $(JOBS)
	$(MAKE) asan-test
	$(MAKE) fuzz-run FUZZ_SECONDS=$(FUZZ_TEST_SECONDS)

# The quick loop, in the same folder as `make test`: only the programs of
# the tests labelled unit (the target unit_tests), then those tests: no
# display, no Wine, no second build (docs/testing.md#make-check).  It
# installs only what those tests need (CHECK_PACKAGES).
check: check-deps
	@$(MAKE) --no-print-directory check-configure
	$(CMAKE) --build $(BUILD) -j $(JOBS) --target unit_tests
	cd $(BUILD) && $(CTEST) -L '^unit$$' --no-tests=error --output-on-failure -j $(JOBS)

# Every test again, built with AddressSanitizer (leaks included) and UBSan;
# any report fails its test.  The sanitizers' settings and suppressions come
# with the build folder (cmake/sanitizers.cmake, tests/sanitizers/).
asan-build:
	@[ -f $(ASAN_BUILD)/CMakeCache.txt ] || \
	    $(CMAKE) -S . -B $(ASAN_BUILD) $(SETUP) -DMELTESHOK_SANITIZE=ON -DMELTESHOK_TESTS=ON
	$(CMAKE) --build $(ASAN_BUILD) -j $(JOBS)

asan-test: asan-build
	cd $(ASAN_BUILD) && $(CTEST) --no-tests=error --output-on-failure -j $(JOBS)

# libFuzzer over the layout reader and the picture loaders, FUZZ_SECONDS
# each.  The corpus grows in $(FUZZ_BUILD)/corpus from the seeds in
# tests/fuzz/corpus, the real layouts and picture, and the past findings.
# A finding stops the run and is left in $(FUZZ_BUILD)/findings.
fuzz: test-deps
	$(MAKE) fuzz-run

fuzz-build:
	@[ -f $(FUZZ_BUILD)/CMakeCache.txt ] || \
	    $(CMAKE) -S . -B $(FUZZ_BUILD) $(SETUP) -DCMAKE_CXX_COMPILER=$(CLANGXX) -DMELTESHOK_FUZZ=ON \
	        -DMELTESHOK_TESTS=ON
	$(CMAKE) --build $(FUZZ_BUILD) -j $(JOBS) --target $(addprefix fuzz_,$(FUZZ_TARGETS))

fuzz-run: fuzz-build
	@mkdir -p $(FUZZ_BUILD)/findings
	@set -e; for target in $(FUZZ_TARGETS); do \
	    corpus=$(FUZZ_BUILD)/corpus/$$target; \
	    mkdir -p $$corpus; \
	    cp tests/fuzz/corpus/$$target/* tests/fuzz/regressions/$$target/* $$corpus/; \
	    case $$target in \
	        layout) cp ui/unit1.dfm ui/unit2.dfm $$corpus/; dict=-dict=tests/fuzz/layout.dict ;; \
	        picture) cp assets/horse.jpg $$corpus/; dict= ;; \
	    esac; \
	    echo "fuzz_$$target: $(FUZZ_SECONDS) s"; \
	    if ! LSAN_OPTIONS=suppressions=$(CURDIR)/tests/sanitizers/lsan.supp \
	         UBSAN_OPTIONS=print_stacktrace=1:suppressions=$(CURDIR)/tests/sanitizers/ubsan.supp \
	         $(FUZZ_BUILD)/tests/fuzz/fuzz_$$target $$corpus $$dict \
	             -max_total_time=$(FUZZ_SECONDS) -timeout=10 -rss_limit_mb=2048 \
	             -close_fd_mask=2 -print_final_stats=1 \
	             -artifact_prefix=$(FUZZ_BUILD)/findings/$$target- ; then \
	        echo "fuzz_$$target found a fault; the input is in $(FUZZ_BUILD)/findings/." >&2; \
	        echo "Keep it as a test: copy it into tests/fuzz/regressions/$$target/." >&2; \
	        exit 1; \
	    fi; \
	done

# A long run of random input on the game window (tests/monkey).
soak: test-deps
	$(MAKE) test-configure
	$(MAKE) build
	QT_QPA_PLATFORM=offscreen QT_ENABLE_HIGHDPI_SCALING=0 MELTESHOK_MONKEY_EVENTS=$(SOAK_EVENTS) \
	    $(BUILD)/tests/monkey/monkey_test

install: build
	DESTDIR="$(DESTDIR)" $(CMAKE) --install $(BUILD) --prefix $(PREFIX)

# A Debian package of the build in $(BUILD), laid out as Debian does for a
# game (app/install/debian_layout.cmake), its dependencies found by
# dpkg-shlibdeps.
package: package-deps
	$(MAKE) build
	cd $(BUILD) && cpack -G DEB --config CPackConfig.cmake

# Benchmarks against a bare Qt window of the same controls; prints one table.
bench: test-deps
	$(MAKE) test-configure
	$(MAKE) build
	bench/run.sh $(BUILD)

# --- Windows -------------------------------------------------------------------
windows-deps:
	$(call install_packages,$(WINDOWS_PACKAGES))

windows-test-deps:
	$(call install_packages,$(WINDOWS_PACKAGES) $(PACKAGES) $(WINDOWS_TEST_PACKAGES))

# Qt and libjpeg-turbo for Windows, built the first time (half an hour to
# an hour on two cores) and reused from $(WINDOWS_CACHE) afterwards; remove
# that folder to build them anew.
windows-libraries:
	tools/windows/build_deps.sh --link $(WINDOWS_LINK) $(WINDOWS_CACHE)

# Configured afresh when the libraries' settings are newer than the build
# folder's (other libraries, or the other WINDOWS_LINK).
windows-configure:
	@if [ ! -f $(WINDOWS_BUILD)/CMakeCache.txt ] || \
	    [ $(WINDOWS_SETTINGS) -nt $(WINDOWS_BUILD)/CMakeCache.txt ]; then \
	    $(CMAKE) --fresh -S . -B $(WINDOWS_BUILD) -G Ninja -C $(WINDOWS_SETTINGS) \
	        -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Release \
	        $(LAUNCHERS) $(CONFIGURE_FLAGS); \
	fi

# The game for 64-bit Windows, packed with what it needs into one zip, and
# an installer made with NSIS from the zip's files.  The zip is made under
# fakeroot: its entries name the owner 0/0, not whoever built it.  Signed when a key is
# given (WINDOWS_SIGN_PKCS12, WINDOWS_SIGN_PASSWORD_FILE; see
# tools/windows/sign.sh), which is checked first.
windows: windows-deps
	tools/windows/sign.sh --check
	rm -f $(WINDOWS_ZIP) $(WINDOWS_INSTALLER)
	$(MAKE) windows-libraries
	$(MAKE) windows-configure
	$(CMAKE) --build $(WINDOWS_BUILD) -j $(JOBS) --target melteshok
	cd $(WINDOWS_BUILD) && fakeroot cpack -G ZIP --config CPackConfig.cmake
	$(CMAKE) --build $(WINDOWS_BUILD) --target melteshok_installer
	@echo "The game for Windows: $(WINDOWS_ZIP), and its installer: $(WINDOWS_INSTALLER)"

# The tests of the shared code, cross-built and run under Wine, the zip's
# program played under Wine on Xvfb, the installer's checks and signing:
# every test of the Windows build, by ctest (tests/windows/
# run_windows_tests.sh).  Run by hand: not part of `make test`.
windows-test: windows-test-deps
	$(MAKE) windows
	$(CMAKE) -S . -B $(WINDOWS_BUILD) -DMELTESHOK_TESTS=ON -DMELTESHOK_GTEST_SOURCE=/usr/src/googletest \
	    -DMELTESHOK_LINUX_BUILD=$(CURDIR)/$(BUILD)
	$(CMAKE) --build $(WINDOWS_BUILD) -j $(JOBS)
	$(MAKE) test-configure
	$(CMAKE) --build $(BUILD) -j $(JOBS) --target e2e_game_test
	tests/windows/run_windows_tests.sh $(WINDOWS_BUILD)

# The Windows game against a bare Qt window of the same controls built the
# same way, both under Wine on a private Xvfb; prints one table in the form
# of `make bench`'s (bench/run_windows.sh).  Run by hand: not part of
# `make test` or `make windows-test`.
windows-bench:
	$(call install_packages,$(WINDOWS_PACKAGES) $(PACKAGES) $(WINDOWS_TEST_PACKAGES) $(WINDOWS_BENCH_PACKAGES))
	$(MAKE) windows
	$(CMAKE) --build $(WINDOWS_BUILD) -j $(JOBS) --target bench_floor
	$(MAKE) test-configure
	$(CMAKE) --build $(BUILD) -j $(JOBS) --target bench_launch bench_wine_probe
	bench/run_windows.sh $(WINDOWS_BUILD) $(BUILD) $(CURDIR)/$(WINDOWS_ZIP)

# The game's start-up under Wine, linked statically (WINDOWS_LINK=static)
# against the game with Qt's DLLs beside it (WINDOWS_LINK=shared), in one
# run: BENCH_PAIRS pairs (21), by the method of windows-bench's start-up
# rows (bench/startup_windows.py).  Builds both, the shared Qt too the
# first time.  Run by hand.
windows-startup:
	$(call install_packages,$(WINDOWS_PACKAGES) $(PACKAGES) $(WINDOWS_TEST_PACKAGES))
	$(MAKE) windows WINDOWS_LINK=shared WINDOWS_BUILD=build-windows-shared
	$(MAKE) windows WINDOWS_LINK=static WINDOWS_BUILD=build-windows
	$(MAKE) test-configure
	$(CMAKE) --build $(BUILD) -j $(JOBS) --target bench_launch bench_wine_probe
	python3 bench/startup_windows.py $(BUILD) \
	    shared=build-windows-shared/melteshok-1.0-windows-x64.zip \
	    static=build-windows/melteshok-1.0-windows-x64.zip

# --- The browser ---------------------------------------------------------------
web-deps:
	$(call install_packages,$(WEB_HOST_PACKAGES))

# Qt and libjpeg-turbo for WebAssembly, built the first time (the Debian 13
# root first, on Debian 12: ten minutes; Qt: half an hour to an hour on two
# cores) and reused from $(WEB_CACHE) afterwards; remove that folder to
# build them anew.
web-libraries: web-deps
	$(WEB_RUN) exec env JOBS=$(JOBS) tools/web/build_qt.sh $(WEB_CACHE)

# Configured afresh when the libraries' settings are newer than the build
# folder's.  Qt's CMake finds emscripten through EMSDK, kept set for every
# step (ninja may run CMake again).
web-configure:
	@if [ ! -f $(WEB_BUILD)/CMakeCache.txt ] || [ $(WEB_SETTINGS) -nt $(WEB_BUILD)/CMakeCache.txt ]; then \
	    $(WEB_RUN) exec env EMSDK=$(WEB_CACHE)/emsdk cmake --fresh -S . -B $(WEB_BUILD) -G Ninja \
	        -C $(WEB_SETTINGS) -DCMAKE_BUILD_TYPE=Release $(CONFIGURE_FLAGS); \
	fi

# The page: $(WEB_BUILD)/index.html with the program's .js and .wasm and
# what the page loads beside them, and the same folder zipped.
web: web-libraries
	$(MAKE) web-configure
	$(WEB_RUN) exec env EMSDK=$(WEB_CACHE)/emsdk cmake --build $(WEB_BUILD) -j $(JOBS) --target melteshok web_page
	@echo "The game for the browser: $(WEB_BUILD)/index.html (make web-run serves it), zipped: $(WEB_ZIP)"

# Served on 127.0.0.1 at a free port and opened in the desktop's browser.
web-run: web
	python3 tools/web/serve.py $(WEB_BUILD) --open

# The rules' tests built for WebAssembly and run under Node, then the page
# played in headless Chromium through the DevTools protocol (ctest -L web).
# Run by hand and by CI when the web cache is complete: not part of
# `make test`.
web-test: web-deps
	$(WEB_RUN) install $(WEB_TEST_PACKAGES)
	$(MAKE) web
	$(WEB_RUN) exec env EMSDK=$(WEB_CACHE)/emsdk cmake -S . -B $(WEB_BUILD) -DMELTESHOK_TESTS=ON \
	    -DMELTESHOK_GTEST_SOURCE=/usr/src/googletest
	$(WEB_RUN) exec env EMSDK=$(WEB_CACHE)/emsdk cmake --build $(WEB_BUILD) -j $(JOBS)
	$(WEB_RUN) exec env EMSDK=$(WEB_CACHE)/emsdk ctest --test-dir $(WEB_BUILD) -L '^web$$' \
	    --no-tests=error --output-on-failure

# The page's game against a bare Qt for WebAssembly page of the same
# controls (bench_floor, built for the page), in headless Chromium: one
# table, and the page's sizes (bench/web_bench.py, docs/benchmarks.md).
# Run by hand.
web-bench: web-deps
	$(WEB_RUN) install $(WEB_TEST_PACKAGES) $(WEB_BENCH_PACKAGES)
	$(MAKE) web
	$(WEB_RUN) exec env EMSDK=$(WEB_CACHE)/emsdk cmake --build $(WEB_BUILD) -j $(JOBS) --target bench_floor
	$(WEB_RUN) exec python3 bench/web_bench.py $(WEB_BUILD)

# --- Releases ------------------------------------------------------------------
# Built from the commit's source tarball in $(RELEASE)/work; the Windows
# libraries, and the web page's (with its Debian 13 root), are built first
# when they are not cached, as for make windows and make web.
# RELEASE_WINDOWS=no leaves the Windows half out, RELEASE_WEB=no the web
# page; both: the Linux half alone.
RELEASE_WINDOWS ?= yes
RELEASE_WEB     ?= yes
release: package-deps
	$(call install_packages,git)
ifneq ($(RELEASE_WINDOWS),no)
	$(MAKE) windows-deps
	$(MAKE) windows-libraries
endif
ifneq ($(RELEASE_WEB),no)
	$(MAKE) web-libraries
endif
	WINDOWS_CACHE=$(WINDOWS_CACHE) WEB_CACHE=$(WEB_CACHE) tools/release/make_release.sh $(RELEASE) \
	    $(if $(filter no,$(RELEASE_WINDOWS)),--no-windows) $(if $(filter no,$(RELEASE_WEB)),--no-web)

release-check-deps:
	$(call install_packages,$(PACKAGES) $(PACKAGE_PACKAGES) $(RELEASE_PACKAGES))

# Two releases made in set-ups that differ in folder, time, time zone,
# umask, locale, build jobs and user, compared byte for byte; the Windows
# half and the web page when their libraries are cached.
release-check: release-check-deps
	WINDOWS_CACHE=$(WINDOWS_CACHE) WEB_CACHE=$(WEB_CACHE) tools/release/check_release.sh

# Removes $(BUILD) alone: the sanitized, fuzz, Windows and release folders
# ($(ASAN_BUILD), $(FUZZ_BUILD), build-windows, build-windows-shared,
# $(RELEASE)) and the Windows libraries' cache stay until removed by hand.
clean:
	rm -rf $(BUILD)
