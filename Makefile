# Thin wrapper over CMake; the real build lives in CMakeLists.txt.
BUILD ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
PREFIX ?= /usr/local

.PHONY: all build configure test torture bench demo clean install package asan clang fuzz-build fuzz

# The checking builds, each in a directory of its own.
ASAN_BUILD ?= build-asan
CLANG_BUILD ?= build-clang
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
# A sanitizer report goes to a log file in the build directory; any such
# file fails the run, also when the report came from a child process whose
# exit code a test did not look at.
SAN_LOGS = $(abspath $(ASAN_BUILD))/sanitizer-logs
SAN_ENV = ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:strict_string_checks=1:log_path=$(SAN_LOGS)/asan \
	UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1:log_path=$(SAN_LOGS)/ubsan

all: build

configure:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DCMAKE_INSTALL_PREFIX=$(PREFIX) $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: build
	ctest --test-dir $(BUILD) --output-on-failure --timeout 30 -j $(JOBS)

# The whole proof harness: every OS call failed once, 200 kills, 500
# damaged host files and 2000 damaged message-base files, with the counts
# (KORRIDAN_TORTURE_DAMAGE=N damages N copies in each damage sweep).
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

# Every test under gcc with AddressSanitizer and UndefinedBehaviorSanitizer.
# Without -Werror: the instrumented code misleads gcc's flow analysis into
# warnings about code that the ordinary -Werror build compiles cleanly
# (-Wrestrict in std::string, for one).
asan:
	$(MAKE) --no-print-directory build BUILD=$(ASAN_BUILD) BUILD_TYPE=Sanitize \
	  CMAKE_FLAGS="-DKORRIDAN_SANITIZE=address,undefined -DKORRIDAN_WERROR=OFF $(CMAKE_FLAGS)"
	@rm -rf $(SAN_LOGS) && mkdir -p $(SAN_LOGS)
	@$(SAN_ENV) ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS); rc=$$?; \
	if [ -n "$$(ls -A $(SAN_LOGS))" ]; then \
	  cat $(SAN_LOGS)/*; echo "sanitizer reports: $(SAN_LOGS)"; exit 1; fi; exit $$rc

# Every test built by clang at -O2.
clang:
	$(MAKE) --no-print-directory test BUILD=$(CLANG_BUILD) BUILD_TYPE=RelWithDebInfo \
	  CMAKE_FLAGS="-DCMAKE_CXX_COMPILER=clang++ -DKORRIDAN_WERROR=ON $(CMAKE_FLAGS)"

# The libFuzzer targets (clang), and a run of each for FUZZ_SECONDS.
fuzz-build:
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
	  -DKORRIDAN_FUZZ=ON -DKORRIDAN_WERROR=ON $(CMAKE_FLAGS)
	cmake --build $(FUZZ_BUILD) -j $(JOBS)

fuzz: fuzz-build
	fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

# The programs stripped, their manual pages and the documentation under
# $(PREFIX); DESTDIR=/scratch installs into a scratch root.
install: build
	cmake --install $(BUILD) --prefix $(PREFIX) --strip

# A .tar.gz and a .deb of the installed tree, in $(BUILD).
package: build
	cd $(BUILD) && cpack

clean:
	rm -rf $(BUILD)

# The Windows build, cross-compiled with MinGW-w64: x86-64 into
# $(WINDOWS_BUILD), i686 (for 32-bit Windows and its NTVDM) into
# $(WINDOWS_I686_BUILD). The .exe files are linked statically. The unit
# tests run under Wine: make test-windows.
WINDOWS_BUILD ?= build-windows
WINDOWS_I686_BUILD ?= build-windows-i686
WINDOWS_FLAGS ?= -DKORRIDAN_WERROR=ON

.PHONY: windows windows-x86_64 windows-i686 windows-release test-windows bench-windows

windows: windows-x86_64 windows-i686

windows-x86_64:
	cmake -S . -B $(WINDOWS_BUILD) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) \
	  -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/mingw-x86_64.cmake $(WINDOWS_FLAGS) $(CMAKE_FLAGS)
	cmake --build $(WINDOWS_BUILD) -j $(JOBS)

# The 32-bit build is for the programs; its tests would need 32-bit Wine.
windows-i686:
	cmake -S . -B $(WINDOWS_I686_BUILD) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) \
	  -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/mingw-i686.cmake -DBUILD_TESTING=OFF \
	  $(WINDOWS_FLAGS) $(CMAKE_FLAGS)
	cmake --build $(WINDOWS_I686_BUILD) -j $(JOBS)

# Both Release cross builds, the programs only, each in a directory of its
# own: MinGW's g++ warns at -O3 of what it does not at -O2.
windows-release:
	$(MAKE) --no-print-directory windows BUILD_TYPE=Release \
	  WINDOWS_BUILD=$(WINDOWS_BUILD)-release WINDOWS_I686_BUILD=$(WINDOWS_I686_BUILD)-release \
	  CMAKE_FLAGS="-DBUILD_TESTING=OFF $(CMAKE_FLAGS)"

# A test that fails is run once more: under load Wine now and then fails to
# start a process at all (no output, 0.00 s), which says nothing of the code.
test-windows: windows-x86_64
	@command -v wine >/dev/null || { echo "test-windows: Wine is not installed (apt-get install wine)" >&2; exit 1; }
	ctest --test-dir $(WINDOWS_BUILD) --output-on-failure --timeout 60 -j $(JOBS) --repeat until-pass:2

# The Windows build's end-to-end tests, the mixed-node test and the zip.
# They use the x86-64 Windows build in $(WINDOWS_BUILD) and a Linux build in
# $(BUILD); Wine keeps its prefix below the Windows build unless WINEPREFIX
# names another, and one wine server serves all runs (with_wine.sh).

.PHONY: test-windows-e2e test-windows-mixed package-windows

# The cases of tests/e2e with korridan.exe and korridan-inspect.exe under
# Wine as the programs under test (tests/windows/wine_excluded.txt says
# which are left out, and why).
test-windows-e2e: build windows-x86_64
	tests/windows/run_e2e.sh $(BUILD) $(WINDOWS_BUILD)

# The common case under Wine with standard output into a file, into NUL
# and into a console, side by side (the Linux build generates the case).
bench-windows: build windows-x86_64
	bench/wine_console.sh $(BUILD) $(WINDOWS_BUILD)

# Four Linux and four Windows runs posting into one base at once, and each
# build waiting for the other's lock.
test-windows-mixed: build windows-x86_64
	tests/windows/with_wine.sh $(WINDOWS_BUILD) \
	  env KORRIDAN_WINDOWS_BUILD=$(abspath $(WINDOWS_BUILD)) $(BUILD)/tests/windows/mixed_node_tests

# $(WINDOWS_BUILD)/korridan-VERSION-windows.zip: both programs of both
# Windows builds, the sysop's README.txt, the LICENSE, the manual pages as
# text, the example template and an example KORRIDAN.CFG with Windows paths.
package-windows: windows
	packaging/windows/make_zip.sh $(WINDOWS_BUILD) $(WINDOWS_BUILD) $(WINDOWS_I686_BUILD)
