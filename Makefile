# The two commands of the Quick start, and the rest of the project's jobs.
SHELL := /bin/bash
.DEFAULT_GOAL := test
export CTEST_OUTPUT_ON_FAILURE := 1
JOBS ?= $(shell nproc)

.PHONY: setup check-tools configure build build-native build-win32 build-win64 test test-native test-win test-fuzz \
        format format-check lint demo demo-build-win32 demo-build-win64 installer reproducible bench soak fuzz clean

setup:
	@./scripts/setup.sh

# Every program the build, the tests and the demo call, from a package setup installs.
check-tools: setup
	@./scripts/check-tools.sh

build/native/build.ninja build/win32/build.ninja build/win64/build.ninja: CMakeLists.txt CMakePresets.json
	@cmake --preset $(word 2,$(subst /, ,$@)) >/dev/null

build-native: setup build/native/build.ninja
	@cmake --build build/native -j $(JOBS)
build-win32: setup build/win32/build.ninja
	@cmake --build build/win32 -j $(JOBS)
build-win64: setup build/win64/build.ninja
	@cmake --build build/win64 -j $(JOBS)
build: build-native build-win32 build-win64

FORMAT_FILES = $(shell git ls-files '*.cpp' '*.h' 2>/dev/null)
format:
	@clang-format -i $(FORMAT_FILES)
format-check: setup
	@clang-format --dry-run -Werror $(FORMAT_FILES) && echo "format: clean"

lint: build-native
	@clang-tidy -p build/native --quiet \
	  -checks='-*,bugprone-*,modernize-*,performance-*,-modernize-use-trailing-return-type' \
	  $(filter src/%.cpp,$(FORMAT_FILES))

test-native: build-native
	@ctest --preset native -j $(JOBS)

# Windows tests run in a private Wine prefix made fresh for each run, with a private Xvfb.
test-win: build-win32 build-win64
	@./scripts/wine-prefix.sh --fresh
	@KVI_FORCE_XVFB=1 ./scripts/with-xvfb.sh bash -c \
	  'ctest --preset win64 -j 2 && ctest --preset win32 -j 2'

# Each fuzz target runs briefly from its seed corpus; the long runs are `make fuzz FUZZ_SECONDS=600`.
FUZZ_SMOKE_SECONDS ?= 5
test-fuzz: setup
	@JOBS=$(JOBS) ./scripts/fuzz.sh $(FUZZ_SMOKE_SECONDS)

test: check-tools format-check test-native test-fuzz test-win

# The demo builds only what it runs (scripts/demo.sh picks the bitness): the option, the
# controller stand-in, the host emulator, and kvicheck, which draws the run's record.
# `make test` still builds everything.
DEMO_TARGETS = KVInsert cancomm calvaro kvicheck
demo-build-win32 demo-build-win64: demo-build-%: setup build/%/build.ninja
	@cmake --build build/$* -j $(JOBS) --target $(DEMO_TARGETS)

demo: setup
	@./scripts/demo.sh $(DEMO_ARGS)

# The option's MSI packages, 32- and 64-bit (also built, unsigned, with the rest of each Windows
# build), and the release artefacts in build/release with their SHA-256: signed when a certificate
# is given, `make installer SIGN_PFX=cert.pfx SIGN_PASS_FILE=password.txt` (the password only ever
# in its file), with SIGN_TIMESTAMP_URL for a timestamp server.
SIGN_PFX ?=
SIGN_PASS_FILE ?=
SIGN_TIMESTAMP_URL ?=
installer: setup build/win32/build.ninja build/win64/build.ninja
	@cmake --build build/win32 -j $(JOBS) --target installer
	@cmake --build build/win64 -j $(JOBS) --target installer
	@SIGN_PFX='$(SIGN_PFX)' SIGN_PASS_FILE='$(SIGN_PASS_FILE)' SIGN_TIMESTAMP_URL='$(SIGN_TIMESTAMP_URL)' \
	  ./scripts/release.sh

# Two clean builds of the commit in different folders, compared byte for byte: four builds from
# scratch (10 to 44 minutes on two cores, by their load), so not part of `make test`.
reproducible: setup
	@JOBS=$(JOBS) ./scripts/repro-check.sh

# Benchmarks: builds the bench preset and both Windows builds, writes docs/performance.md.
bench: setup build/win32/build.ninja build/win64/build.ninja
	@./scripts/bench.sh

# An hour of the 32-bit option under 32-bit Wine with failures and a held record file, sampled
# every minute (builds its win32 targets; writes the section Soak of docs/reliability.md).
# `make soak SOAK_MINUTES=5` is a short run that scales the periods and leaves docs alone.
SOAK_MINUTES ?= 60
soak: setup
	@SOAK_MINUTES=$(SOAK_MINUTES) ./scripts/soak.sh

fuzz:
	@./scripts/fuzz.sh $(FUZZ_SECONDS)

clean:
	rm -rf build
