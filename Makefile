# The build's targets; ./dev installs what they need first (make included).
#   make run   installs what is missing, builds the editor, and starts it
#   make test  installs what is missing, builds, and runs every test headless
PRESET ?= $(if $(CI),ci,default)
BUILD_DIR := build/$(PRESET)

.PHONY: run test test-asan test-windows windows fuzz bench package fresh-machine build configure deps clean

# Only the editor and what it shows (its help page comes with the configure step).
run: configure
	cmake --build --preset $(PRESET) --target pomander
	$(BUILD_DIR)/app/pomander

test: DEPS = test
test: TESTS = ON
test: build
	ctest --preset $(PRESET) -j $$(nproc)

# The whole suite again, built with AddressSanitizer and UndefinedBehaviorSanitizer.
test-asan: DEPS = test-asan
test-asan: deps
	cmake --preset asan
	cmake --build --preset asan
	ctest --preset asan -j $$(nproc)

# pomander-cli.exe and the core's portable tests, built with MinGW-w64 and run
# under wine in a wine prefix of their own, made anew each time.
test-windows: DEPS = test-windows
test-windows: deps
	cmake --preset windows -DPOMANDER_BUILD_TESTS=ON
	prefix=$$(mktemp -d) && trap '/usr/lib/wine/wineserver -k; rm -rf "$$prefix"' EXIT && \
	  export WINEPREFIX=$$prefix WINEDEBUG=-all && \
	  /usr/lib/wine/wine64 wineboot --init >/dev/null 2>&1 && /usr/lib/wine/wineserver -w && \
	  cmake --build --preset windows && ctest --test-dir build/windows --output-on-failure -j $$(nproc)

# The editor for Windows: Qt built once into ~/.cache/pomander-windows, then
# build/windows-editor/Pomander-<version>-windows.zip, and its smoke test under wine.
windows: DEPS = windows
windows: deps
	bash scripts/windows-editor.sh

# The fuzzers, each for FUZZ_SECONDS (default 60).
FUZZ_SECONDS ?= 60
fuzz: DEPS = fuzz
fuzz: deps
	bash scripts/fuzz.sh $(FUZZ_SECONDS)

# The Debian package, built with Debian's hardening flags and checked:
# build/package/pomander_<version>_<arch>.deb
package: DEPS = package
package: deps
	bash scripts/check-package.sh

# The README's two commands, proved on a fresh Debian 12 system made here (root only).
fresh-machine: DEPS = fresh-machine
fresh-machine: deps
	bash scripts/fresh-machine.sh

bench: DEPS = bench
bench: deps
	bash bench/run.sh

build: configure
	cmake --build --preset $(PRESET)

# The tests are configured in only by the targets that run them, so that
# building the program needs none of their packages; a build folder that has
# them keeps them.
configure: deps
	cmake --preset $(PRESET) $(if $(TESTS),-DPOMANDER_BUILD_TESTS=$(TESTS))

DEPS ?= run
deps:
	bash scripts/install-deps.sh $(DEPS)

clean: DEPS = clean
clean:
	rm -rf build
