# Two commands do all the set-up: `make run` and `make test`.
BUILD    ?= build
JOBS     ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE    ?= cmake
CTEST    ?= ctest

# The Debian packages the project builds, tests and runs with.
PACKAGES := cmake make g++ pkg-config \
            qt6-base-dev qt6-qpa-plugins libqt6test6 libjpeg62-turbo-dev \
            libgtest-dev libbenchmark-dev fonts-dejavu-core \
            xvfb xauth xdotool libfaketime openbox x11-utils \
            desktop-file-utils appstream groff-base libx11-dev

SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

.PHONY: all build configure deps run test install package bench clean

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

test: deps
	$(MAKE) build
	cd $(BUILD) && $(CTEST) --output-on-failure -j $(JOBS)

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
