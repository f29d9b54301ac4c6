# Thornmere: `make run` to play, `make test` to check everything.
# Both install what is missing on a Debian machine first.

JOBS      ?= $(shell nproc)
BUILD     ?= build
SANBUILD  ?= build-san
CLANGBUILD ?= build-clang
FUZZ_SECONDS ?= 5
CMAKE_GEN := $(shell command -v ninja >/dev/null 2>&1 && echo "-G Ninja")

.PHONY: all deps configure build run test test-normal test-ordinary test-asan test-long fuzz-smoke fuzz bench lint lint-clang clean

all: build

deps:
	@tools/install-deps

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo

configure: deps $(BUILD)/CMakeCache.txt

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/bin/thornmere $(RUN_ARGS)

test-normal: build
	cd $(BUILD) && ctest -j $(JOBS) --output-on-failure --timeout 900

# The ordinary build's share of `make test`: the game, its tools and libraries (all
# but tests/ and fuzz/), and the test programs tests/sanitizer-slice.txt names, whose
# tests (the whole-program and long model runs among them) it runs. Every other test
# program runs under the sanitizers only (test-asan): only the programs the file
# names are built in both builds.
test-ordinary: configure
	cmake --build $(BUILD) -j $(JOBS) --target engine/all game/all tools/all thornmere_ordinary_run_tests
	cd $(BUILD) && ctest -j $(JOBS) -L ordinary-run --output-on-failure --timeout 900

# The sanitizer build: clang with AddressSanitizer and UndefinedBehaviorSanitizer, and
# the fuzzers' coverage instrumentation, so that one build serves the sanitizer test
# run and the fuzz targets. Its test run compiles the test programs and what they
# use, nothing else, and runs a slice of a program per process
# (tools/run-test-programs), not one test per process: a sanitized program takes
# longer to start and stop than most tests take.
# test-asan leaves out the whole-program runs and long model runs that
# tests/sanitizer-slice.txt names, but for the few of each kind that guard what
# memory faults live on (test-ordinary and test-normal run them all); test-long runs
# every test under the sanitizers.
SANITIZER_ENV := ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

$(SANBUILD)/CMakeCache.txt:
	CC=clang CXX=clang++ cmake -S . -B $(SANBUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTHORNMERE_FUZZ=ON

test-asan: deps $(SANBUILD)/CMakeCache.txt
	cmake --build $(SANBUILD) -j $(JOBS) --target thornmere_test_programs
	$(SANITIZER_ENV) tools/run-test-programs $(SANBUILD) $(JOBS) 1800 --leave-out tests/sanitizer-slice.txt

test-long: deps $(SANBUILD)/CMakeCache.txt
	cmake --build $(SANBUILD) -j $(JOBS) --target thornmere_test_programs
	$(SANITIZER_ENV) tools/run-test-programs $(SANBUILD) $(JOBS) 3600

# Every fuzz target runs for a bounded time from its seed corpus, JOBS of them at once.
fuzz-smoke: deps $(SANBUILD)/CMakeCache.txt
	cmake --build $(SANBUILD) -j $(JOBS) --target thornmere_fuzzers
	tools/run-fuzzers $(SANBUILD)/bin/fuzz $(FUZZ_SECONDS) $(JOBS)

fuzz: FUZZ_SECONDS = 600
fuzz: fuzz-smoke

# The three phases run one after another; the wall and CPU time of each is printed at the end.
test: deps
	+@tools/run-phases $(MAKE) test-ordinary test-asan fuzz-smoke

bench: deps
	cmake -S . -B build-bench $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DTHORNMERE_BENCH=ON -DTHORNMERE_TESTS=OFF
	cmake --build build-bench -j $(JOBS)
	@if [ -x tools/run-bench ]; then tools/run-bench build-bench; fi

# The whole tree (tests and tools too) built with clang, warnings as errors, as g++
# builds it. No optimisation and no debug information: only the warnings are wanted.
# No precompiled header: clang-tidy reads this build's compile commands, and each test
# file is checked against the headers it includes itself.
lint-clang: deps
	CC=clang CXX=clang++ cmake -S . -B $(CLANGBUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE= -DTHORNMERE_TEST_PCH=OFF
	cmake --build $(CLANGBUILD) -j $(JOBS)

# The clang build, then the format check and clang-tidy over the files changed
# from main (LINT_ALL=1: every file). clang-tidy reads the clang build's compile
# commands: that build is complete, so the headers it generates exist.
lint: lint-clang
	tools/lint $(CLANGBUILD) $(if $(LINT_ALL),--all)

clean:
	rm -rf $(BUILD) $(SANBUILD) $(CLANGBUILD) build-bench
