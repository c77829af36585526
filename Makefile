# The two commands of the README, and a few more; each installs what it needs first.
BUILD ?= build
JOBS ?= $(shell nproc)
# The build's own progress lines are enough; make's directory lines add nothing to them.
MAKEFLAGS += --no-print-directory

.PHONY: deps configure build run test bench preview package video windows web clean

# Each command names its set of packages in tools/install_deps.sh and what the build folder is
# configured with; deps and configure run once in a make, with the values of the command that
# asked for them first (so `make test` configures for the tests before it builds Windows). Every
# command sets every option, so the commands can follow one another in one build folder.
DEPS_SET = test
BUILD_OPTIONS = -DBUILD_TESTING=ON -DZIB_BUILD_BENCHMARKS=ON
PIECE_ONLY = -DBUILD_TESTING=OFF -DZIB_BUILD_BENCHMARKS=OFF

run: DEPS_SET = run
run: BUILD_OPTIONS = $(PIECE_ONLY)
bench: DEPS_SET = bench
bench: BUILD_OPTIONS = -DBUILD_TESTING=OFF -DZIB_BUILD_BENCHMARKS=ON
preview: DEPS_SET = preview
preview: BUILD_OPTIONS = $(PIECE_ONLY)
package: DEPS_SET = package
package: BUILD_OPTIONS = $(PIECE_ONLY)
video: DEPS_SET = video
video: BUILD_OPTIONS = $(PIECE_ONLY)
windows: DEPS_SET = windows
windows: BUILD_OPTIONS = $(PIECE_ONLY)
web: DEPS_SET = web
web: BUILD_OPTIONS = $(PIECE_ONLY)

deps:
	@./tools/install_deps.sh $(DEPS_SET)

configure: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(BUILD_OPTIONS) \
		-DZIB_WINDOWS_BUILD=$(abspath $(BUILD))/windows-cmake -DZIB_WEB_DIR=$(abspath $(BUILD))/web > /dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# Only the piece and its two files, not the tools.
run: configure
	@cmake --build $(BUILD) -j $(JOBS) --target zib_piece
	cd $(BUILD) && ./zib

test: build windows web
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

bench: configure
	@cmake --build $(BUILD) -j $(JOBS) --target zib_bench zib_present_bench zib_piece zib_least_player
	$(BUILD)/zib_bench
	$(BUILD)/zib_present_bench
	BUILD=$(BUILD) ./tools/wake_ups.sh

preview: configure
	@cmake --build $(BUILD) -j $(JOBS) --target preview

# The Debian package; an older version's package is removed first, so exactly one is left.
package: configure
	@cmake --build $(BUILD) -j $(JOBS)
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

# The page folder $(BUILD)/web: the page, zib.js, zib.wasm, the Linux build's content files and
# icons, with their .gz and .br; the libraries are built once per machine.
web: configure
	@cmake --build $(BUILD) -j $(JOBS) --target zib_data_file zib_tune_file make_icon
	@prefix=$$(JOBS=$(JOBS) ./web/build_deps.sh) && \
	cmake -S . -B $(BUILD)/web-cmake -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/web/toolchain.cmake \
		-DCMAKE_BUILD_TYPE=Release -DZIB_WEB_PREFIX="$$prefix" \
		-DZIB_HOST_BUILD=$(abspath $(BUILD)) -DZIB_WEB_DIR=$(abspath $(BUILD))/web > /dev/null
	@cmake --build $(BUILD)/web-cmake -j $(JOBS)

# The page folder served as a static host would, its .br and .gz files as encodings of the
# files, on 127.0.0.1 only, until Ctrl+C.
SERVE_PORT ?= 8000
.PHONY: serve
serve: web
	@./tools/install_deps.sh serve
	@python3 -u web/serve.py $(BUILD)/web $(SERVE_PORT)

# Everything the build makes is in the build folder; older checkouts kept the browser tests'
# npm packages in tests/web.
clean:
	rm -rf $(BUILD) tests/web/node_modules
