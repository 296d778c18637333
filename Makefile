BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: deps configure build run test bench bench-logging bench-gui clean
.PHONY: test-asan test-tsan fuzz format format-check
# Prerequisites in the order written: deps before build.
.NOTPARALLEL:

# Installs what is missing (with sudo when not root); build never does.
deps:
	@bash scripts/deps.sh

configure:
	@bash scripts/configure.sh $(BUILD) $(CMAKE_FLAGS)

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: deps build
	@bash scripts/run.sh $(BUILD)/tarvox-tabs

test: deps build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 300

# The whole suite under AddressSanitizer + UBSan, and under ThreadSanitizer.
test-asan: deps
	@bash scripts/sanitized-test.sh address build-asan $(JOBS)

test-tsan: deps
	@bash scripts/sanitized-test.sh thread build-tsan $(JOBS)

# libFuzzer targets, FUZZ_SECONDS each (FUZZ_TARGETS: a subset).
fuzz: deps
	@bash scripts/fuzz.sh build-fuzz $(JOBS) $(FUZZ_TARGETS)

# Minutes: every measure against its references, one table, build/bench-results/.
bench: deps build
	@bash scripts/bench-deps.sh
	@$(BUILD)/bench/tt_bench $(BUILD)/bench-results
	@$(BUILD)/bench/tt_logging_bench --benchmark_min_time=0.2

bench-logging: deps build
	@$(BUILD)/bench/tt_logging_bench

bench-gui: deps build
	@$(BUILD)/bench/tt_gui_bench

FORMAT_FILES = $(shell find src tests bench fuzz -name '*.cpp' -o -name '*.hpp' | sort)

format: deps
	@clang-format -i $(FORMAT_FILES)

# Names every file that format would change, and fails if there is one.
format-check: deps
	@clang-format --dry-run --Werror $(FORMAT_FILES)

clean:
	rm -rf $(BUILD)
