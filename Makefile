# The two commands of the README, and a few more; each installs what it needs first.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: deps build run test bench preview video clean

deps:
	@./tools/install_deps.sh

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

run: build
	cd $(BUILD) && ./zib

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

bench: build
	$(BUILD)/zib_bench

video: build
	cd $(BUILD) && ./zib-record zib.mp4

preview: build
	cmake --build $(BUILD) --target preview

clean:
	rm -rf $(BUILD)
