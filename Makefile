BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: deps configure build run test bench bench-logging bench-gui clean
.PHONY: test-asan test-tsan fuzz

deps:
	@bash scripts/deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@bash scripts/run.sh $(BUILD)/tarvox-tabs

test: build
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
bench: build
	@bash scripts/bench-deps.sh
	@$(BUILD)/bench/tt_bench $(BUILD)/bench-results
	@$(BUILD)/bench/tt_logging_bench --benchmark_min_time=0.2

bench-logging: build
	@$(BUILD)/bench/tt_logging_bench

bench-gui: build
	@$(BUILD)/bench/tt_gui_bench

clean:
	rm -rf $(BUILD)
