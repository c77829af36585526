# The two commands of the README, and a few more; each installs what it needs first.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: deps build run test bench preview windows clean

deps:
	@./tools/install_deps.sh

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZIB_WINDOWS_BUILD=$(abspath $(BUILD))/windows-cmake
	cmake --build $(BUILD) -j $(JOBS)

run: build
	cd $(BUILD) && ./zib

test: build windows
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

bench: build
	$(BUILD)/zib_bench

preview: build
	cmake --build $(BUILD) --target preview

# zib.exe, its content files and zib-windows.zip in $(BUILD)/windows; the libraries are built once
# per machine, the content files come from the Linux build.
windows: build
	prefix=$$(JOBS=$(JOBS) ./windows/build_deps.sh) && \
	cmake -S . -B $(BUILD)/windows-cmake -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/windows/toolchain.cmake \
		-DCMAKE_BUILD_TYPE=Release -DZIB_WINDOWS_PREFIX="$$prefix" \
		-DZIB_HOST_BUILD=$(abspath $(BUILD)) -DZIB_PACKAGE_DIR=$(abspath $(BUILD))/windows
	cmake --build $(BUILD)/windows-cmake -j $(JOBS)

clean:
	rm -rf $(BUILD)
