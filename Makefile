# Two entry points for a fresh Debian 12 machine: `make run` and `make test`. Both install what is missing first.
SHELL := /bin/bash
JOBS ?= $(shell nproc)

.PHONY: run test deps build-release build-asan build-bench bench clean

deps:
	bash scripts/dependencias

# The application and what it loads beside it; tests, fuzz targets and benchmarks are left to `make test`
# and `make bench`.
build-release: deps
	cmake --preset release >/dev/null
	cmake --build --preset release -j $(JOBS) --target qel qel_onnx_app

build-bench: deps
	cmake --preset release >/dev/null
	cmake --build --preset release -j $(JOBS) --target qel_benchmarks

build-asan: deps
	cmake --preset asan >/dev/null
	cmake --build --preset asan -j $(JOBS)

# Opens Qel on the display; with no DISPLAY, under Xvfb, saving a screenshot of the window.
run: build-release
	bash scripts/rodar build/release/src/qel

# Builds with ASan/UBSan and runs every test: unit, fuzz, page and integration tests.
# ctest lists the tests it did not run (the crash tests' child bodies, disabled on purpose) after its summary: the
# summary is repeated as the last line, so the run ends with it.
test: build-asan
	@set -o pipefail; ctest --preset asan -j $(JOBS) --timeout 600 2>&1 | tee build/asan/ctest-saida.log; rc=$$?; \
	  grep -E '^[0-9]+% tests passed' build/asan/ctest-saida.log | tail -n1; exit $$rc

bench: build-bench
	@for b in build/release/bench/*_bench; do echo "== $$b"; "$$b"; done

clean:
	rm -rf build
