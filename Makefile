# SPDX-License-Identifier: MIT
# The two everyday commands: `make demo` plays the demo, `make check` runs the
# tests. `make help` lists the rest.
BUILD ?= build
WINBUILD ?= build-win
DEBBUILD ?= build-deb
OUT ?= out
PREFIX ?= /usr/local
DESTDIR ?=
# The processors, at most 8: a shared machine keeps room for others.
JOBS ?= $(shell n=$$(nproc); echo $$(( n < 8 ? n : 8 )))
# The one version, from CMakeLists.txt's project().
VERSION := $(shell awk '/^project.qvraudio VERSION/ { print $$3 }' CMakeLists.txt)
# Where the conformance vectors and the standard's tables are, when not in ../shared.
ifdef QVR_SHARED_DIR
SHARED_ARG := -DQVR_SHARED_DIR=$(abspath $(QVR_SHARED_DIR))
endif
CONFIGURE = cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(SHARED_ARG)
# The build's own makes run below this one: no "Entering directory" lines.
MAKEFLAGS += --no-print-directory

.PHONY: help deps build check demo install package dist windows check-windows windows-zip fuzz clean

help:
	@echo "make demo            build the libraries and qvrplay, play the demo tune"
	@echo "make check           build everything and run the tests (log in $(BUILD)/check.log)"
	@echo "                     QVR_SHARED_DIR=DIR: the conformance data, when not in ../shared"
	@echo "make build           build the libraries, qvrplay, the tests and the benchmarks"
	@echo "make install         install into PREFIX (/usr/local), under DESTDIR when given"
	@echo "make package         the Debian packages, checked by lintian, into $(OUT)/"
	@echo "make dist            $(OUT)/qvraudio-$(VERSION).tar.gz of the committed files"
	@echo "make windows         QVRAUDIO.dll and QVRSYS.dll for 32-bit Windows in $(WINBUILD)/"
	@echo "make check-windows   also their tests under Wine"
	@echo "make windows-zip     $(OUT)/qvraudio-$(VERSION)-win32.zip"
	@echo "make fuzz            every fuzz target for FUZZ_SECONDS (fuzz/README.md)"
	@echo "make deps            install what building and testing need (Debian; says what first)"
	@echo "make clean           remove $(BUILD), $(WINBUILD), $(DEBBUILD) and $(OUT)"
	@echo "Options: BUILD=dir JOBS=n PREFIX=dir DESTDIR=dir"

deps:
	@scripts/install-deps

build: deps
	@$(CONFIGURE) >/dev/null
	@scripts/check --build-only $(BUILD) $(JOBS)

check: deps
	@$(CONFIGURE) >/dev/null
	@scripts/check $(BUILD) $(JOBS)

# Only what the demo needs: no googletest, tests or benchmarks are built.
demo:
	@scripts/install-deps --demo
	@$(CONFIGURE) >/dev/null
	@echo "building the libraries, qvrplay and the demo tune (log in $(BUILD)/demo.log)"
	@cmake --build $(BUILD) -j$(JOBS) --target qvrplay qvr_demo_signal >$(BUILD)/demo.log 2>&1 || \
	  { grep -E -A5 'error|Error' $(BUILD)/demo.log | head -40; echo "build failed: $(BUILD)/demo.log"; exit 1; }
	@scripts/demo $(BUILD)

# What `cmake --install` installs, for PREFIX; the libdir follows it (lib/ARCH for /usr).
install:
	@scripts/install-deps --demo
	@$(CONFIGURE) -DCMAKE_INSTALL_PREFIX=$(PREFIX) >/dev/null
	@cmake --build $(BUILD) -j$(JOBS) --target qvraudio qvrsys qvrplay >$(BUILD)/install.log 2>&1 || \
	  { grep -E -A5 'error|Error' $(BUILD)/install.log | head -40; echo "build failed: $(BUILD)/install.log"; exit 1; }
	@DESTDIR=$(DESTDIR) cmake --install $(BUILD) --prefix $(PREFIX)
	@if [ -z "$(DESTDIR)" ] && [ "$$(id -u)" = 0 ] && command -v ldconfig >/dev/null; then ldconfig; fi

# Debian packages (CPack's DEB generator) from a tree configured for /usr.
package:
	@scripts/install-deps --package
	@cmake -S . -B $(DEBBUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr -DQVR_DEB_LAYOUT=ON \
	  -DQVR_BUILD_TESTS=OFF -DQVR_BUILD_BENCH=OFF >/dev/null
	@echo "building for the packages (log in $(DEBBUILD)/package.log)"
	@cmake --build $(DEBBUILD) -j$(JOBS) >$(DEBBUILD)/package.log 2>&1 || \
	  { grep -E -A5 'error|Error' $(DEBBUILD)/package.log | head -40; echo "build failed: $(DEBBUILD)/package.log"; exit 1; }
	@rm -f $(DEBBUILD)/*.deb
	@cd $(DEBBUILD) && cpack -G DEB >>package.log 2>&1 || { tail -20 package.log; exit 1; }
	@mkdir -p $(OUT)
	@lintian --fail-on error $(DEBBUILD)/*.deb
	@cp $(DEBBUILD)/*.deb $(OUT)/ && ls $(DEBBUILD)/*.deb | sed 's|.*/|$(OUT)/|'

# The committed tree (git archive): tracked files only, as of HEAD.
dist:
	@mkdir -p $(OUT)
	@git diff --quiet HEAD || echo "dist: uncommitted changes are not in the tarball"
	@git archive --format=tar.gz --prefix=qvraudio-$(VERSION)/ -o $(OUT)/qvraudio-$(VERSION).tar.gz HEAD
	@echo $(OUT)/qvraudio-$(VERSION).tar.gz

windows:
	@scripts/install-deps --windows
	@cmake -S . -B $(WINBUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/i686-w64-mingw32.cmake -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DQVR_LINUX_BUILD_DIR=$(abspath $(BUILD)) $(SHARED_ARG) >/dev/null
	@cmake --build $(WINBUILD) -j$(JOBS) --target qvraudio qvrsys qvr_win_host qvr_win_loader qvrplay

# The DLL tests compare with the Linux build's PCM, so that is built first.
check-windows: windows
	@$(CONFIGURE) >/dev/null
	@cmake --build $(BUILD) -j$(JOBS) --target qvr_reference_decode >/dev/null
	@scripts/check $(WINBUILD) $(JOBS)

# The archive, by cpack's ZIP generator over the Windows build's install.
windows-zip: windows
	@cmake --build $(WINBUILD) -j$(JOBS) --target qvraudio qvrsys qvr_win_host qvr_win_loader \
	  $$(grep -q '^qvrplay:' $(WINBUILD)/Makefile 2>/dev/null && echo qvrplay)
	@rm -rf $(WINBUILD)/package
	@cd $(WINBUILD) && cpack -G ZIP >package.log 2>&1 || { tail -20 package.log; exit 1; }
	@mkdir -p $(OUT)
	@cp $(WINBUILD)/package/qvraudio-$(VERSION)-win32.zip $(OUT)/
	@echo $(OUT)/qvraudio-$(VERSION)-win32.zip

# Every fuzz target for FUZZ_SECONDS (clang build in build-fuzz/, see fuzz/README.md).
FUZZ_SECONDS ?= 600
fuzz:
	fuzz/run.sh $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD) $(WINBUILD) $(DEBBUILD) $(OUT)
