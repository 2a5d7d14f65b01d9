# Quick start:
#   make run      build and start the program against the emulated keyboard
#   make test     build and run every test (then the core again under ASan+UBSan)
#   make package  Release build and its Debian package (in build-release/)
#   make check-format, make tidy, make check-release: CI's extra checks

BUILD      ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
TSAN_BUILD ?= build-tsan
BUILD_RELEASE ?= build-release
JOBS       ?= $(shell nproc)
# Tests run at once: twice the cores. Most of them wait on a window system, a
# bus or a child process more than they compute, so four at once on two cores
# take half the time of two.
TEST_JOBS  ?= $(shell echo $$(( $(JOBS) * 2 )))
CMAKE_GEN  := -G Ninja

.PHONY: all setup build run test test-main test-sanitize test-tsan bench fuzz format check-format tidy package \
	check-release clean

all: build

setup:
	@scripts/setup

# The Test build type: unoptimised, line tables for debug information (see
# CMakeLists.txt). Benchmarks run on the Release build instead.
$(BUILD)/build.ninja: | setup
	cmake -S . -B $(BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Test -DTESMARIN_WERROR=ON

build: setup $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

# The emulated keyboard keeps its memory in the user's data folder between runs,
# as a real keyboard would; its window opens when it arrives.
run: build
	@state="$${XDG_DATA_HOME:-$$HOME/.local/share}/tesmarin"; mkdir -p "$$state"; \
	exec $(BUILD)/bin/tesmarin --emulate="$$state/emulated-keyboard.json"

test: test-main test-sanitize

test-main: build
	ctest --test-dir $(BUILD) -j $(TEST_JOBS) --output-on-failure

# The core (no Qt) once more, built by clang with AddressSanitizer and
# UndefinedBehaviorSanitizer, with the fuzz targets run for a few seconds each
# as smoke tests (`make fuzz` runs them long).
$(ASAN_BUILD)/build.ninja: | setup
	CC=clang CXX=clang++ cmake -S . -B $(ASAN_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug \
	    -DTESMARIN_WITH_QT=OFF -DTESMARIN_SANITIZE=ON -DTESMARIN_FUZZ=ON -DTESMARIN_BENCH=OFF -DTESMARIN_WERROR=ON

test-sanitize: setup $(ASAN_BUILD)/build.ninja
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ctest --test-dir $(ASAN_BUILD) -j $(TEST_JOBS) --output-on-failure

# The tests of the code that runs threads (device link, presence, serial
# worker, emulated keyboard, flows, lighting traffic, the HID library on
# hidapi), built by clang with
# ThreadSanitizer; any race fails the test that ran into it.
$(TSAN_BUILD)/build.ninja: | setup
	CC=clang CXX=clang++ cmake -S . -B $(TSAN_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	    -DTESMARIN_WITH_QT=OFF -DTESMARIN_SANITIZE=thread -DTESMARIN_BENCH=OFF -DTESMARIN_WERROR=ON

test-tsan: setup $(TSAN_BUILD)/build.ninja
	cmake --build $(TSAN_BUILD) -j $(JOBS)
	TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" ctest --test-dir $(TSAN_BUILD) -j $(JOBS) \
	    --output-on-failure

# Every fuzz target for FUZZ_TIME seconds or FUZZ_RUNS inputs, whichever ends
# first (0 and -1: no limit), from its seeds, its kept corpus (tests/fuzz/
# FOLDER/corpus/TARGET) and what earlier runs found in $(FUZZ_BUILD)/fuzz/corpus.
# FUZZ_TARGETS picks some by name; FUZZ_MERGE=1 minimises what a run found into
# the kept corpora (commit them). Long runs want speed: the fuzz build is
# optimised, unlike the sanitizer test build.
FUZZ_TIME    ?= 600
FUZZ_RUNS    ?= -1
FUZZ_TARGETS ?=
FUZZ_MERGE   ?=
$(FUZZ_BUILD)/build.ninja: | setup
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	    -DTESMARIN_WITH_QT=OFF -DTESMARIN_SANITIZE=ON -DTESMARIN_FUZZ=ON -DTESMARIN_BENCH=OFF

fuzz: setup $(FUZZ_BUILD)/build.ninja
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzzers
	scripts/fuzz $(if $(FUZZ_MERGE),--merge) $(FUZZ_BUILD) $(FUZZ_TIME) $(FUZZ_RUNS) $(FUZZ_TARGETS)

# Benchmarks are not part of the default build: the `bench` target builds them,
# optimised as the program ships (the Release build).
bench: setup $(BUILD_RELEASE)/build.ninja
	cmake --build $(BUILD_RELEASE) -j $(JOBS) --target bench
	@for b in $(BUILD_RELEASE)/bench/*; do if [ -f "$$b" ] && [ -x "$$b" ]; then "$$b" || exit 1; fi; done

format:
	find src tests assets -name '*.cpp' -o -name '*.h' | xargs clang-format -i

check-format:
	@scripts/setup --ci
	scripts/check-format

tidy:
	@scripts/setup --ci
	JOBS=$(JOBS) scripts/tidy

# The package is built from a Release build with warnings as errors.
$(BUILD_RELEASE)/build.ninja: | setup
	cmake -S . -B $(BUILD_RELEASE) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DTESMARIN_WERROR=ON

package: setup $(BUILD_RELEASE)/build.ninja
	@scripts/setup --package
	cmake --build $(BUILD_RELEASE) -j $(JOBS)
	cd $(BUILD_RELEASE) && cpack -G DEB

# Everything CI checks beyond `make test` (scripts/ci-extra lists it).
check-release:
	JOBS=$(JOBS) scripts/ci-extra

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) $(TSAN_BUILD) $(BUILD_RELEASE) build-windows build-configure build-tidy-on \
	    build-tidy-off
