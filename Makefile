# Two entry points for a fresh Debian 12 machine: `make run` and `make test`. Both install what is missing first,
# and say what they are doing: packages, npm, configure, build (with its step count), tests.
SHELL := /bin/bash
JOBS ?= $(shell nproc)
export JOBS

.PHONY: run test test-longo deps build-release build-asan build-bench bench clean

deps:
	@echo "[qel] pacotes do Debian e do npm"
	@bash scripts/dependencias

# The application and everything it loads beside it at run time (the neural-network runtime, the language
# model's and the voice's libraries); tests, fuzz targets and benchmarks are left to `make test` and `make bench`.
build-release: deps
	@bash scripts/compilar release qel qel_onnx_app qel_llama_app qel_voz_app

build-bench: deps
	@bash scripts/compilar release qel_benchmarks

build-asan: deps
	@bash scripts/compilar asan

# Opens Qel on the display; with no DISPLAY, under Xvfb, saving a screenshot of the window.
run: build-release
	bash scripts/rodar build/release/src/qel

# Builds with ASan/UBSan and runs every test: unit, fuzz, page and integration tests. A timing report (build and
# test wall times, the compiler cache's hit rate, the slowest tests) comes before ctest's summary, which closes the run.
test: build-asan
	@bash scripts/testar asan

# The long versions of the loops the suite runs short (crash loops, soaks, large corpora): on demand.
test-longo: build-asan
	@QEL_TESTES_LONGOS=1 bash scripts/testar asan

bench: build-bench
	@for b in build/release/bench/*_bench; do echo "== $$b"; "$$b"; done

clean:
	rm -rf build

.PHONY: deb test-deb

# The Debian package of the release build (scripts/empacotar_deb): build/release/qel_<versão>_<arquitetura>.deb.
deb: build-release
	bash scripts/empacotar_deb build/release

# Builds the package and checks it as a desktop meets it, without installing it here (tests/pacote/deb.sh).
test-deb: deb
	bash tests/pacote/deb.sh build/release/qel_$$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' build/release/CMakeCache.txt)_$$(dpkg --print-architecture).deb
