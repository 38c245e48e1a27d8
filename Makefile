# The two commands a developer needs: `make run` and `make test`.
# Both install missing Debian packages (as root) and build first: make run
# only what running needs, make test everything.
# `make install` installs the programs and their manual pages under PREFIX
# (default /usr/local), into DESTDIR when it is set; `make deb` builds the
# Debian package into $(BUILD)/, its maintainer MAINTAINER ("Name <address>";
# unset: DEBFULLNAME and DEBEMAIL, else git's user, else the last commit's
# author).

BUILD      := build
ASAN_BUILD := build-asan
JOBS       ?= $(shell nproc)
PREFIX     ?= /usr/local
MAINTAINER ?=

# make run leaves HORALIS_TESTS as the build directory has it (off in a new
# one), and builds the programs alone either way.
CONFIGURE  := cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: run test programs build install deb bench clean

programs:
	@bash scripts/ensure-deps.sh run
	@$(CONFIGURE) >/dev/null
	@cmake --build $(BUILD) --target programs -j $(JOBS)

build:
	@bash scripts/ensure-deps.sh test
	@$(CONFIGURE) -DHORALIS_TESTS=ON >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

# horalis opens demo/ by name. The first time, demo/ has no database yet:
# horaload fills it with the world's big cities, and a city for each zone
# of the system's time zone database that they leave out.
run: programs
	@mkdir -p demo
	@ls demo | grep -qix 'hl\.dat' || $(BUILD)/horaload --cities demo
	@$(BUILD)/horalis demo

# The sanitizer build is make test's own, so warnings are errors there (and
# only there: make run's build keeps going on a warning).
test: build
	@cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DHORALIS_SANITIZE=ON \
	  -DHORALIS_WERROR=ON -DHORALIS_TESTS=ON >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 300
	cd $(ASAN_BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 300 -L unit

install: programs
	@cmake --install $(BUILD) --prefix $(PREFIX)

deb:
	@bash scripts/ensure-deps.sh deb
	@$(CONFIGURE) -DHORALIS_MAINTAINER="$(MAINTAINER)" >/dev/null
	@cmake --build $(BUILD) --target programs -j $(JOBS)
	@cd $(BUILD) && cpack -G DEB

bench: build
	@cmake --build $(BUILD) --target benchmarks -j $(JOBS)
	@for b in $(BUILD)/bench/bench_*; do echo "== $$b"; \
	  HORALIS_BIN=$(BUILD)/horalis HORAFIX_BIN=$(BUILD)/horafix HORALOAD_BIN=$(BUILD)/horaload TZ=UTC $$b || exit 1; done

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
