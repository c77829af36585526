# The two commands of the README, and a few more; each installs what it needs first.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: deps build run test bench preview package clean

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

preview: build
	cmake --build $(BUILD) --target preview

# The Debian package; an older version's package is removed first, so exactly one is left.
package: build
	rm -f $(BUILD)/zib_*_amd64.deb
	cd $(BUILD) && cpack

clean:
	rm -rf $(BUILD)
