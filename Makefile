# The build's targets; ./dev installs what they need first (make included).
#   make run   installs what is missing, builds, and starts the editor
#   make test  installs what is missing, builds, and runs every test headless
PRESET ?= $(if $(CI),ci,default)
BUILD_DIR := build/$(PRESET)

.PHONY: run test test-asan fuzz bench package build configure deps clean

run: build
	$(BUILD_DIR)/app/pomander

test: build
	ctest --preset $(PRESET) -j $$(nproc)

# The whole suite again, built with AddressSanitizer and UndefinedBehaviorSanitizer.
test-asan: deps
	cmake --preset asan
	cmake --build --preset asan
	ctest --preset asan -j $$(nproc)

# The save-state fuzzer, for FUZZ_SECONDS (default 60).
FUZZ_SECONDS ?= 60
fuzz: deps
	bash scripts/fuzz.sh $(FUZZ_SECONDS)

# The Debian package, built and checked: build/<preset>/pomander_<version>_<arch>.deb
package: build
	bash scripts/check-package.sh $(BUILD_DIR)

bench: deps
	bash bench/run.sh

build: configure
	cmake --build --preset $(PRESET)

configure: deps
	cmake --preset $(PRESET)

deps:
	bash scripts/install-deps.sh

clean:
	rm -rf build
