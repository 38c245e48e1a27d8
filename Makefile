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

# horalis starts in demo/ with no argument: the first time there is no data
# file, so the directory box comes; "." and Y create the demo database, and
# later runs open it at once.
run: build
	@mkdir -p demo
	@test -e demo/HL.DAT || echo "First run: type . in the directory box and answer Y to create the demo database in demo/."
	@cd demo && ../$(BUILD)/horalis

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
