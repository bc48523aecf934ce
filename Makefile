# Front door: every target installs what is missing, then configures and builds.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=Release

.PHONY: deps configure build run run-checked test bench fuzz clean

deps:
	@bash scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS) -Wno-dev >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

# Only the program, what it needs and its sample pictures, so an edit is on
# screen within seconds.
run: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target piaskownica sample_pictures
	@bash scripts/run $(BUILD_DIR)

# The program under AddressSanitizer and UndefinedBehaviorSanitizer with line
# information, in a folder of its own: a read or write past a plane row's end
# stops it with a report that names the file and line.
CHECKED_DIR ?= build-checked
run-checked: deps
	@cmake -S . -B $(CHECKED_DIR) -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS=-g -DPIASKOWNICA_SANITIZE=ON \
	  -DPIASKOWNICA_BENCHMARKS=OFF -Wno-dev >/dev/null
	@cmake --build $(CHECKED_DIR) -j $(JOBS) --target piaskownica sample_pictures
	@LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan-suppressions.txt bash scripts/run $(CHECKED_DIR)

test: build
	@cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

bench: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target benchmarks
	@bash scripts/bench $(BUILD_DIR)

# The picture readers' fuzzers, built with clang in a folder of their own and
# run side by side.
FUZZ_DIR ?= build-fuzz
FUZZ_SECONDS ?= 600
FUZZ_JOBS ?= 1
fuzz: deps
	@cmake -S fuzz -B $(FUZZ_DIR) -DCMAKE_CXX_COMPILER=clang++ >/dev/null
	@cmake --build $(FUZZ_DIR) -j $(JOBS) --target bmp_fuzzer png_fuzzer jpeg_fuzzer
	@bash scripts/fuzz $(FUZZ_DIR) $(FUZZ_SECONDS) $(FUZZ_JOBS)

# Everything built goes; the pictures that saves left beside the program stay.
clean:
	@if [ -d $(BUILD_DIR) ]; then \
	  find $(BUILD_DIR) -mindepth 1 -maxdepth 1 ! -name bin -exec rm -rf {} +; \
	  if [ -d $(BUILD_DIR)/bin ]; then \
	    find $(BUILD_DIR)/bin -mindepth 1 -maxdepth 1 ! -name 'Image-*.bmp' -exec rm -rf {} +; \
	  fi; \
	  rmdir --ignore-fail-on-non-empty $(BUILD_DIR)/bin $(BUILD_DIR) 2>/dev/null || true; \
	fi
