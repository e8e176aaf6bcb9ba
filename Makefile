# HalcyraGlass: `make run` starts the product against the local stand-ins,
# `make test` runs every test suite. Both install what is missing first.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
# Tests run a debug build under the sanitizers; `make bench` builds a release one.
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=Debug -DHALCYRA_SANITIZE=ON -DHALCYRA_WERROR=ON

.PHONY: all deps ui build run test bench fuzz install deb clean

all: build

deps:
	bash scripts/install-deps.sh

ui: deps
	bash scripts/build-ui.sh

build: ui
	cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS)
	cmake --build $(BUILD_DIR) -j $(JOBS)

# Only what it runs: the programs (optimised, no sanitizers, no test programs) in their own
# build folder, the UI bundle and the stand-ins' dependencies.
RUN_BUILD_DIR ?= build-run
run: ui
	cmake -S . -B $(RUN_BUILD_DIR) -DCMAKE_BUILD_TYPE=Release -DHALCYRA_BUILD_TESTS=OFF
	cmake --build $(RUN_BUILD_DIR) -j $(JOBS)
	BUILD_DIR=$(RUN_BUILD_DIR) bash scripts/run.sh

test: build
	BUILD_DIR=$(BUILD_DIR) JOBS=$(JOBS) bash scripts/test.sh

bench: ui
	cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DHALCYRA_BUILD_BENCH=ON -DHALCYRA_BUILD_TESTS=OFF
	cmake --build build-release -j $(JOBS)
	BUILD_DIR=build-release bash scripts/bench.sh

# Installs a release build under PREFIX (programs in PREFIX/lib/halcyraglass, a launcher in
# PREFIX/bin, the desktop entry and icon under PREFIX/share).
PREFIX ?= /usr/local
install: ui
	cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DHALCYRA_BUILD_TESTS=OFF -DCMAKE_INSTALL_PREFIX=$(PREFIX)
	cmake --build build-release -j $(JOBS)
	cmake --install build-release

# The Debian package, in dist/deb; needs VITE_HALCYRA_BACKEND_URL and VITE_HALCYRA_BACKEND_KEY.
deb: deps
	JOBS=$(JOBS) bash scripts/package-deb.sh

fuzz: deps
	bash scripts/fuzz.sh

clean:
	rm -rf $(BUILD_DIR) $(RUN_BUILD_DIR) build-release build-deb build-fuzz dist test-output
