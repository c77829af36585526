# The two commands of the README, and a few more; each installs what it needs first.
BUILD ?= build
JOBS ?= $(shell nproc)
# The build's own progress lines are enough; make's directory lines add nothing to them.
MAKEFLAGS += --no-print-directory

.PHONY: deps configure build run test bench preview package video clean

deps:
	@./tools/install_deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# Only the piece and its two files, not the tests, tools or benchmarks.
run: configure
	@cmake --build $(BUILD) -j $(JOBS) --target zib_piece
	cd $(BUILD) && ./zib

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

bench: build
	$(BUILD)/zib_bench

preview: configure
	@cmake --build $(BUILD) -j $(JOBS) --target preview

# The Debian package; an older version's package is removed first, so exactly one is left.
package: build
	rm -f $(BUILD)/zib_*_amd64.deb
	cd $(BUILD) && cpack

# The default recording, from the piece's own files beside the recorder.
video: build
	cd $(BUILD) && ./zib-record zib.mp4

clean:
	rm -rf $(BUILD)
