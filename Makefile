# Front door over the CMake presets. Each target installs what it needs first.
JOBS ?= $(shell nproc)

.PHONY: all deps demo test test-target bench clean

all: test

deps:
	@bash scripts/install-deps.sh

demo: deps
	cmake --preset dev >/dev/null
	cmake --build --preset dev -j$(JOBS) --target nandprog
	./build/dev/tools/nandprog demo --dump build/demo-dumps

test: deps
	cmake --preset asan >/dev/null
	cmake --build --preset asan -j$(JOBS)
	ctest --preset asan -j$(JOBS)

test-target: deps
	cmake --preset ppc >/dev/null
	cmake --build --preset ppc -j$(JOBS)
	ctest --preset ppc -j$(JOBS)

bench: deps
	cmake --preset release >/dev/null
	cmake --build --preset release -j$(JOBS)
	@failed=0; for b in build/release/bench/bench_*; do [ -f "$$b" ] && [ -x "$$b" ] || continue; \
		"$$b" || { echo "$$b FAILED"; failed=1; }; done; exit $$failed

clean:
	rm -rf build
