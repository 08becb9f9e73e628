# Front door. `make run` opens the print dialog on the press's sample PPD;
# `make test` builds everything and runs every test, plain and under the
# sanitizers; `make install PREFIX=...` installs the programs, the panes and
# their files. Each installs the Debian packages it needs when missing.

PRESET ?= default
BUILD_DIR = build/$(PRESET)
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX ?= /usr/local

# The formatter is pinned: another release formats the same tree differently,
# and the format check in `make test` must give one answer on every machine.
CLANG_FORMAT = clang-format-14
SOURCE_DIRS = platform pde host tests bench
SOURCE_FILES = $(shell find $(SOURCE_DIRS) -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.c' \) | sort)

# What building and running the dialog need (`make run`, `make install`).
RUN_PACKAGES = cmake ninja-build g++ pkg-config libplist-dev libcli11-dev nlohmann-json3-dev \
	libxxhash-dev libcpp-httplib-dev libcups2-dev man-db
# What the suite, the benchmarks, the fuzzers and the format check need
# besides: GoogleTest, libcups and the PPD corpus to compare with, Chromium
# for the page, clang for the fuzzers, and a print server with its filters
# that the tests start in a folder of their own.
TEST_PACKAGES = clang libclang-rt-14-dev clang-format-14 libgtest-dev libgmock-dev libbenchmark-dev \
	libplist-utils cups-daemon cups-client cups-core-drivers openprinting-ppds xz-utils python3 \
	chromium chromium-driver python3-selenium

.PHONY: all deps deps-run install-packages build run install test test-default test-asan format format-check bench bench-corpus fuzz clean

all: build

# `make deps-run` installs what running needs, `make deps` everything;
# each installs only the packages that are missing.
deps-run:
	@$(MAKE) --no-print-directory install-packages PACKAGES="$(RUN_PACKAGES)"

deps:
	@$(MAKE) --no-print-directory install-packages PACKAGES="$(RUN_PACKAGES) $(TEST_PACKAGES)"

install-packages:
	@missing=""; \
	for p in $(PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "install ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing missing Debian packages:$$missing"; \
	  if [ "$$(id -u)" = 0 ]; then SUDO=""; \
	  elif command -v sudo >/dev/null 2>&1; then SUDO="sudo"; \
	  else echo "error: packages missing ($$missing) and neither root nor sudo is available; install them and retry" >&2; exit 1; fi; \
	  $$SUDO apt-get update -qq && DEBIAN_FRONTEND=noninteractive $$SUDO apt-get install -y -qq $$missing; \
	fi

build: deps
	cmake --preset $(PRESET) -DR4400_TESTS=ON >/dev/null
	cmake --build --preset $(PRESET) -j $(JOBS)

# Only what the dialog needs: the host and the three pane bundles.
# Configured without the suite, which needs packages that running does not.
run: deps-run
	cmake --preset $(PRESET) -DR4400_TESTS=OFF >/dev/null
	cmake --build --preset $(PRESET) -j $(JOBS) --target pdehost finishing-pane setup-pane image-layout-pane
	$(BUILD_DIR)/stage/bin/pdehost

# Only what is installed: the two programs, the platform library, the panes
# and the files under share/.
install: deps-run
	cmake --preset $(PRESET) -DR4400_TESTS=OFF >/dev/null
	cmake --build --preset $(PRESET) -j $(JOBS) --target pdehost ppdtool
	cmake --install $(BUILD_DIR) --prefix "$(PREFIX)"

test: format-check test-default test-asan

# `make format` rewrites every source file in the repository's style;
# `make format-check` names the files that differ from it and fails.
format: deps
	@$(CLANG_FORMAT) -i $(SOURCE_FILES)

format-check: deps
	@bad=$$($(CLANG_FORMAT) --dry-run $(SOURCE_FILES) 2>&1 | sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: warning:.*/\1/p' | sort -u); \
	if [ -n "$$bad" ]; then \
	  echo "error: these files are not formatted (run 'make format'):" >&2; \
	  printf '  %s\n' $$bad >&2; exit 1; \
	fi

test-default: deps
	$(MAKE) --no-print-directory build PRESET=default
	ctest --preset default -j $(JOBS)

test-asan: deps
	$(MAKE) --no-print-directory build PRESET=asan
	ctest --preset asan -j $(JOBS)

# One table of every figure beside libcups: the update pass, whole processes,
# the PPD library's opens (when its benchmark prints its figures) and resolving jobs.
BENCH_BIN = build/default/stage/bin
bench: deps
	cmake --preset default -DR4400_TESTS=ON >/dev/null
	cmake --build --preset default -j $(JOBS) --target bench-programs
	python3 bench/bench_table.py $(BENCH_BIN)/update_pass_bench $(BENCH_BIN)/rule_scaling_bench \
	  $(BENCH_BIN)/process_bench $(BENCH_BIN)/ppd_open_exec $(BENCH_BIN)/ppdlib_bench \
	  $(BENCH_BIN)/resolve_bench

# Cold and cached opens of every corpus PPD beside the reference parser's
# open of the same file, in one process; then the first open of each cached
# image by exec, each open a process of its own, beside the reference
# parser's and the limit's. SWEEP_ARGS="--every 10 --iterations 3" and
# EXEC_ARGS="--every 10" for a quicker look.
bench-corpus: deps
	cmake --preset default -DR4400_TESTS=ON >/dev/null
	cmake --build --preset default -j $(JOBS) --target ppdlib_corpus_sweep ppd_open_exec
	build/default/stage/bin/ppdlib_corpus_sweep $(SWEEP_ARGS)
	build/default/stage/bin/ppd_open_exec --corpus build/default/ppd-corpus $(EXEC_ARGS)

# `make fuzz FUZZ_SECONDS=N` builds the libFuzzer programs (optimised, with
# the sanitizers) and runs them all at once for N seconds, FUZZ_WORKERS
# processes each; the table it ends with gives each one's executions,
# coverage and findings.
FUZZ_SECONDS ?= 60
FUZZ_WORKERS ?= 1
fuzz: deps
	cmake --preset fuzz -DR4400_TESTS=ON >/dev/null
	cmake --build --preset fuzz -j $(JOBS) --target fuzz-targets
	tests/fuzz/run_fuzz.sh build/fuzz $(FUZZ_SECONDS) $(FUZZ_WORKERS)

clean:
	rm -rf build
