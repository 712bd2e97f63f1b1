# SPDX-License-Identifier: MIT
# The two everyday commands: `make demo` plays the demo, `make check` runs the tests.
# `make windows` builds QVRAUDIO.dll and QVRSYS.dll for 32-bit Windows into
# build-win/, with the player qvrplay.exe; `make check-windows` also runs their
# tests under Wine.
BUILD ?= build
WINBUILD ?= build-win
# The processors, at most 8: a shared machine keeps room for others.
JOBS ?= $(shell n=$$(nproc); echo $$(( n < 8 ? n : 8 )))
# The build's own makes run below this one: no "Entering directory" lines.
MAKEFLAGS += --no-print-directory

.PHONY: deps build check demo fuzz install clean windows check-windows

deps:
	@scripts/install-deps

build: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD) -j$(JOBS)

check: build
	ctest --test-dir $(BUILD) --output-on-failure -j$(JOBS)

demo: build
	@scripts/demo $(BUILD)

windows:
	@scripts/install-deps --windows
	@cmake -S . -B $(WINBUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/i686-w64-mingw32.cmake -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DQVR_LINUX_BUILD_DIR=$(abspath $(BUILD)) >/dev/null
	@cmake --build $(WINBUILD) -j$(JOBS) --target qvraudio qvrsys qvr_win_host qvr_win_loader qvrplay

# The DLL tests compare with the Linux build's PCM, so that is built first.
check-windows: build windows
	@cmake --build $(WINBUILD) -j$(JOBS)
	ctest --test-dir $(WINBUILD) --output-on-failure -j$(JOBS)

# Every fuzz target for FUZZ_SECONDS (clang build in build-fuzz/, see fuzz/README.md).
FUZZ_SECONDS ?= 600
fuzz:
	fuzz/run.sh $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD) $(WINBUILD)
