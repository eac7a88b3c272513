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

.PHONY: deb test-deb

# The Debian package of the release build (scripts/empacotar_deb): build/release/qel_<versão>_<arquitetura>.deb.
deb: build-release
	cmake --build --preset release -j $(JOBS) --target qel_llama_app qel_voz_app
	bash scripts/empacotar_deb build/release

# Builds the package and checks it as a desktop meets it, without installing it here (tests/pacote/deb.sh).
test-deb: deb
	bash tests/pacote/deb.sh build/release/qel_$$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' build/release/CMakeCache.txt)_$$(dpkg --print-architecture).deb
