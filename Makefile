# The two commands a developer needs: `make run` and `make test`.
# Both install missing Debian packages (as root) and build first.

BUILD      := build
ASAN_BUILD := build-asan
JOBS       ?= $(shell nproc)

.PHONY: run test build deps bench clean

deps:
	@bash scripts/ensure-deps.sh

build: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

# horalis opens demo/ by name. The first time, demo/ has no database yet:
# horaload fills it with every zone of the system's time zone database.
run: build
	@mkdir -p demo
	@ls demo | grep -qix 'hl\.dat' || $(BUILD)/horaload --zones demo
	@$(BUILD)/horalis demo

# The sanitizer build is make test's own, so warnings are errors there (and
# only there: make run's build keeps going on a warning).
test: build
	@cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DHORALIS_SANITIZE=ON \
	  -DHORALIS_WERROR=ON >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 300
	cd $(ASAN_BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 300 -L unit

bench: build
	@cmake --build $(BUILD) --target benchmarks -j $(JOBS)
	@for b in $(BUILD)/bench/bench_*; do echo "== $$b"; \
	  HORALIS_BIN=$(BUILD)/horalis HORAFIX_BIN=$(BUILD)/horafix HORALOAD_BIN=$(BUILD)/horaload TZ=UTC $$b || exit 1; done

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
