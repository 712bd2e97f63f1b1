# The two everyday commands: `make demo` plays the demo, `make check` runs the tests.
BUILD ?= build
# The processors, at most 8: a shared machine keeps room for others.
JOBS ?= $(shell n=$$(nproc); echo $$(( n < 8 ? n : 8 )))
# The build's own makes run below this one: no "Entering directory" lines.
MAKEFLAGS += --no-print-directory

.PHONY: deps build check demo install clean

deps:
	@scripts/install-deps

build: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD) -j$(JOBS)

check: build
	ctest --test-dir $(BUILD) --output-on-failure -j$(JOBS)

demo: build
	@scripts/demo $(BUILD)

clean:
	rm -rf $(BUILD)
