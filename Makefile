# The two commands that do everything on a fresh machine:
#   make run    install what is missing, build, run the program
#   make test   install what is missing, build, run every test
BUILD ?= build
JOBS  ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all deps configure build run demo test package build-sanitize test-sanitize soak fuzz bench clean

all: build

deps:
	@./scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@./$(BUILD)/tessaly

# The command line on the bundled sample photos: removes their date stamp.
demo: build
	@./scripts/demo $(BUILD)

test: build
	@cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

# A Debian package of the program in $(BUILD), tessaly_VERSION_ARCH.deb.
package: build
	@cd $(BUILD) && cpack

# The whole suite under AddressSanitizer and UndefinedBehaviorSanitizer.
build-sanitize: deps
	@cmake -S . -B $(BUILD)-sanitize -DCMAKE_BUILD_TYPE=Debug \
	  -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined" \
	  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined"
	@cmake --build $(BUILD)-sanitize -j $(JOBS)

test-sanitize: build-sanitize
	@cd $(BUILD)-sanitize && QT_QPA_PLATFORM=offscreen \
	  ASAN_OPTIONS=detect_leaks=1:fast_unwind_on_malloc=0 \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp \
	  UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS)

# A few hundred mixed, broken and vanishing files through the command line,
# twice, under the sanitizers: both runs must write the same bytes.
soak: build-sanitize
	@./scripts/soak $(BUILD)-sanitize

# Fuzzes the image and mask readers and the metadata writer with libFuzzer,
# FUZZ_SECONDS per target.
FUZZ_SECONDS ?= 60
fuzz: deps
	@./scripts/fuzz $(FUZZ_SECONDS)

bench: deps
	@./scripts/install-deps gmic
	@cmake -S . -B $(BUILD)-bench -DCMAKE_BUILD_TYPE=Release -DTESSALY_BUILD_TESTS=OFF -DTESSALY_BUILD_BENCH=ON
	@cmake --build $(BUILD)-bench -j $(JOBS)
	@./scripts/bench $(BUILD)-bench

clean:
	rm -rf $(BUILD) $(BUILD)-bench $(BUILD)-sanitize build-fuzz
