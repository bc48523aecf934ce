# Front door: every target installs what is missing, then configures and builds.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=Release

# A word for the shell, whatever its characters: in single quotes, each quote
# of its own closed, escaped and opened again, so that a folder's name such as
# "it's $(touch x)" is only a name.
quoted = '$(subst ','\'',$(1))'

# The build tool's progress without make's lines of each folder it enters
# and leaves, in this make and in the build's own.
MAKEFLAGS += --no-print-directory

.PHONY: deps configure build run run-checked test bench measure fuzz clean

deps:
	@bash scripts/install-deps

configure: deps
	@cmake -S . -B $(call quoted,$(BUILD_DIR)) $(CMAKE_FLAGS) -Wno-dev >/dev/null

build: configure
	@cmake --build $(call quoted,$(BUILD_DIR)) -j $(JOBS)

# What the program is given: OPERATIONS=DIR, the folder of one's own
# operation files, and PICTURE=FILE, the picture it opens at the start.
program_arguments = $(if $(OPERATIONS),--operations $(call quoted,$(OPERATIONS))) \
  $(if $(PICTURE),$(call quoted,$(PICTURE)))

# Only the program, what it needs and its sample pictures, so an edit is on
# screen within seconds. The package check, the configure and the build run
# only when what they depend on changed (stamps in the build folder, and the
# program's own time), so that with nothing to do the window is there within
# a second. Run so, from its build folder, the program rebuilds Button4.cpp
# and Button5.cpp of DIR, or of operations/, whenever they are saved; a DIR
# without them gets them from operations/.
run: $(BUILD_DIR)/.configured
	@bash scripts/build-program $(call quoted,$(BUILD_DIR)) $(JOBS)
	@bash scripts/run $(call quoted,$(BUILD_DIR)) $(program_arguments)

# The program under AddressSanitizer and UndefinedBehaviorSanitizer with line
# information, in a folder of its own: a read or write past a plane row's end
# stops it with a report that names the file and line.
CHECKED_DIR ?= build-checked
CHECKED_FLAGS = -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS=-g -DPIASKOWNICA_SANITIZE=ON -DPIASKOWNICA_BENCHMARKS=OFF
run-checked: $(CHECKED_DIR)/.configured
	@bash scripts/build-program $(call quoted,$(CHECKED_DIR)) $(JOBS)
	@LSAN_OPTIONS=$(call quoted,suppressions="$(CURDIR)/tests/lsan-suppressions.txt") \
	  bash scripts/run $(call quoted,$(CHECKED_DIR)) $(program_arguments)

# A build folder's flags, rewritten only when they change.
.PHONY: FORCE
.PRECIOUS: %/.flags %/.configured
%/.flags: FORCE
	@mkdir -p $(call quoted,$(@D))
	@echo $(call quoted,$(if $(filter $(CHECKED_DIR),$*),$(CHECKED_FLAGS),$(CMAKE_FLAGS))) | cmp -s - $(call quoted,$@) \
	  || echo $(call quoted,$(if $(filter $(CHECKED_DIR),$*),$(CHECKED_FLAGS),$(CMAKE_FLAGS))) > $(call quoted,$@)

# Packages checked and the folder configured with its flags; a later change
# of the CMake files is the build's own to notice.
%/.configured: %/.flags scripts/install-deps
	@bash scripts/install-deps
	@cmake -S . -B $(call quoted,$*) $$(cat $(call quoted,$*/.flags)) -Wno-dev >/dev/null
	@touch $(call quoted,$@)

test: build
	@cd $(call quoted,$(BUILD_DIR)) && ctest --output-on-failure -j $(JOBS)

bench: configure
	@cmake --build $(call quoted,$(BUILD_DIR)) -j $(JOBS) --target benchmarks
	@bash scripts/bench $(call quoted,$(BUILD_DIR))

# Every figure of docs/performance.md measured three times on this machine,
# beside the figures stated (bench/figures.tsv); FIGURES=REGEX measures those
# whose names match. Long: half an hour or more.
measure: build
	@bash scripts/measure $(call quoted,$(BUILD_DIR)) $(call quoted,$(FIGURES))

# The picture readers' fuzzers, built with clang in a folder of their own and
# run side by side.
FUZZ_DIR ?= build-fuzz
FUZZ_SECONDS ?= 600
FUZZ_JOBS ?= 1
fuzz: deps
	@cmake -S fuzz -B $(call quoted,$(FUZZ_DIR)) -DCMAKE_CXX_COMPILER=clang++ >/dev/null
	@cmake --build $(call quoted,$(FUZZ_DIR)) -j $(JOBS) --target bmp_fuzzer png_fuzzer jpeg_fuzzer
	@bash scripts/fuzz $(call quoted,$(FUZZ_DIR)) $(FUZZ_SECONDS) $(FUZZ_JOBS)

# Everything built goes, in the folders of every target here (BUILD_DIR,
# CHECKED_DIR, FUZZ_DIR); the pictures that saves left beside a program, and
# what the fuzzers found, stay.
clean:
	@bash scripts/clean $(call quoted,$(BUILD_DIR)) $(call quoted,$(CHECKED_DIR)) $(call quoted,$(FUZZ_DIR))
