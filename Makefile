# Two commands do all the set-up: `make run` and `make test`.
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

# The Debian packages the project builds, tests and runs with.
PACKAGES := cmake make g++ pkg-config \
            qt6-base-dev qt6-qpa-plugins libqt6test6 libjpeg62-turbo-dev \
            libgtest-dev libbenchmark-dev fonts-dejavu-core \
            xvfb xauth xdotool libfaketime openbox x11-utils \
            desktop-file-utils appstream groff-base libx11-dev libxcb1-dev \
            clang libclang-rt-14-dev qt6-base-private-dev \
            weston xwayland qt6-wayland

SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

.PHONY: all build configure deps run test install package bench clean \
        asan-build asan-test fuzz fuzz-build fuzz-run soak

PREFIX   ?= /usr/local

all: build

deps:
	@if ! command -v apt-get >/dev/null 2>&1 || ! command -v dpkg-query >/dev/null 2>&1; then \
	    echo "This is not a Debian system; install these packages by hand: $(PACKAGES)" >&2; \
	    exit 1; \
	fi; \
	missing=""; \
	for p in $(PACKAGES); do \
	    dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	    echo "Installing:$$missing"; \
	    $(SUDO) apt-get update -q && \
	    DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -q --no-install-recommends $$missing; \
	else \
	    echo "All packages are installed."; \
	fi

configure:
	@[ -f $(BUILD)/CMakeCache.txt ] || $(CMAKE) -S . -B $(BUILD)

build: configure
	$(CMAKE) --build $(BUILD) -j $(JOBS)

run: deps
	$(MAKE) build
	./$(BUILD)/melteshok

# The plain suite, the same suite sanitized, then each fuzz target briefly.
test: deps
	$(MAKE) build
	cd $(BUILD) && $(CTEST) --output-on-failure -j $(JOBS)
	$(MAKE) asan-test
	$(MAKE) fuzz-run FUZZ_SECONDS=$(FUZZ_TEST_SECONDS)

# Every test again, built with AddressSanitizer (leaks included) and UBSan;
# any report fails its test.  The sanitizers' settings and suppressions come
# with the build folder (cmake/sanitizers.cmake, tests/sanitizers/).
asan-build:
	@[ -f $(ASAN_BUILD)/CMakeCache.txt ] || $(CMAKE) -S . -B $(ASAN_BUILD) -DMELTESHOK_SANITIZE=ON
	$(CMAKE) --build $(ASAN_BUILD) -j $(JOBS)

asan-test: asan-build
	cd $(ASAN_BUILD) && $(CTEST) --output-on-failure -j $(JOBS)

# libFuzzer over the layout reader and the picture loaders, FUZZ_SECONDS
# each.  The corpus grows in $(FUZZ_BUILD)/corpus from the seeds in
# tests/fuzz/corpus, the real layouts and picture, and the past findings.
# A finding stops the run and is left in $(FUZZ_BUILD)/findings.
fuzz: deps
	$(MAKE) fuzz-run

fuzz-build:
	@[ -f $(FUZZ_BUILD)/CMakeCache.txt ] || \
	    $(CMAKE) -S . -B $(FUZZ_BUILD) -DCMAKE_CXX_COMPILER=$(CLANGXX) -DMELTESHOK_FUZZ=ON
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
soak: deps
	$(MAKE) build
	QT_QPA_PLATFORM=offscreen QT_ENABLE_HIGHDPI_SCALING=0 MELTESHOK_MONKEY_EVENTS=$(SOAK_EVENTS) \
	    $(BUILD)/tests/monkey/monkey_test

install: build
	DESTDIR="$(DESTDIR)" $(CMAKE) --install $(BUILD) --prefix $(PREFIX)

package: build
	cd $(BUILD) && cpack -G DEB --config CPackConfig.cmake

# Benchmarks against a bare Qt window of the same controls; prints one table.
bench: deps
	$(MAKE) build
	bench/run.sh $(BUILD)

clean:
	rm -rf $(BUILD)
