# The two commands of the README, and a few more; each installs what it needs first.
BUILD ?= build
JOBS ?= $(shell nproc)
# The build's own progress lines are enough; make's directory lines add nothing to them.
MAKEFLAGS += --no-print-directory

.PHONY: deps configure build run test bench preview package video windows clean

deps:
	@./tools/install_deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DZIB_WINDOWS_BUILD=$(abspath $(BUILD))/windows-cmake > /dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# Only the piece and its two files, not the tests, tools or benchmarks.
run: configure
	@cmake --build $(BUILD) -j $(JOBS) --target zib_piece
	cd $(BUILD) && ./zib

test: build windows
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

bench: build
	$(BUILD)/zib_bench
	$(BUILD)/zib_present_bench

preview: configure
	@cmake --build $(BUILD) -j $(JOBS) --target preview

# The Debian package; an older version's package is removed first, so exactly one is left.
package: build
	rm -f $(BUILD)/zib_*_amd64.deb
	cd $(BUILD) && cpack

# The default recording, from the piece's own files beside the recorder.
video: configure
	@cmake --build $(BUILD) -j $(JOBS) --target zib_record zib_piece
	cd $(BUILD) && ./zib-record zib.mp4

# zib.exe, its content files and zib-windows.zip in $(BUILD)/windows; the libraries are built once
# per machine, the content files come from the Linux build.
windows: configure
	@cmake --build $(BUILD) -j $(JOBS) --target zib_data_file zib_tune_file
	@prefix=$$(JOBS=$(JOBS) ./windows/build_deps.sh) && \
	cmake -S . -B $(BUILD)/windows-cmake -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/windows/toolchain.cmake \
		-DCMAKE_BUILD_TYPE=Release -DZIB_WINDOWS_PREFIX="$$prefix" \
		-DZIB_HOST_BUILD=$(abspath $(BUILD)) -DZIB_PACKAGE_DIR=$(abspath $(BUILD))/windows > /dev/null
	@cmake --build $(BUILD)/windows-cmake -j $(JOBS)

clean:
	rm -rf $(BUILD)
