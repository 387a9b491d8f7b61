# Thin wrapper over CMake; the real build lives in CMakeLists.txt.
BUILD ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
PREFIX ?= /usr/local

.PHONY: all build configure test torture bench demo clean install

all: build

configure:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DCMAKE_INSTALL_PREFIX=$(PREFIX) $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# The whole proof harness: every OS call failed once, 200 kills, 500
# damaged files, with the counts.
torture: build
	KORRIDAN_TORTURE=full $(BUILD)/tests/torture_tests

bench: build
	bench/run.sh $(BUILD)

# The sample setup in $(BUILD)/demo, two runs and the posted message. The
# build's own output goes to a log, so that it does not bury the demo.
demo:
	@mkdir -p $(BUILD)
	@echo "== building (log in $(BUILD)/build.log) =="
	@$(MAKE) --no-print-directory build >$(BUILD)/build.log 2>&1 || \
	  { tail -n 40 $(BUILD)/build.log; exit 1; }
	@scripts/demo.sh $(BUILD)

install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

clean:
	rm -rf $(BUILD)
