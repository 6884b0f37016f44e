# Two entry points for a fresh Debian 12 machine:
#   make run   installs what is missing, builds, and starts the editor
#   make test  installs what is missing, builds, and runs every test headless
PRESET ?= $(if $(CI),ci,default)
BUILD_DIR := build/$(PRESET)

.PHONY: run test build configure deps clean

run: build
	$(BUILD_DIR)/app/pomander

test: build
	ctest --preset $(PRESET) -j $$(nproc)

build: configure
	cmake --build --preset $(PRESET)

configure: deps
	cmake --preset $(PRESET)

deps:
	bash scripts/install-deps.sh

clean:
	rm -rf build
