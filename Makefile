# The two entry points: `make demo` and `make test`.
PYTHON ?= python3
JOBS ?= $(shell nproc)
CPP_BUILD ?= build/cpp

.PHONY: setup build cpp-test py-install py-test test demo tsan fuzz bench clean

setup:
	@bash scripts/setup.sh

build: setup
	cmake -S . -B $(CPP_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DBREVORA_BUILD_MODULE=OFF -DBREVORA_BUILD_BENCH=ON >/dev/null
	cmake --build $(CPP_BUILD) -j $(JOBS)

cpp-test: build
	cd $(CPP_BUILD) && ctest --output-on-failure --no-tests=error -j $(JOBS)

# Debian's own Python is marked externally managed; the module is installed into it all the same.
py-install: setup
	CMAKE_BUILD_PARALLEL_LEVEL=$(JOBS) PIP_BREAK_SYSTEM_PACKAGES=1 PIP_ROOT_USER_ACTION=ignore \
	  $(PYTHON) -m pip install --no-build-isolation -q .

py-test: py-install
	cd tests/python && $(PYTHON) -m pytest -q -p no:cacheprovider .

test: cpp-test py-test

demo: py-install
	$(PYTHON) examples/demo.py examples

tsan: setup
	cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBREVORA_BUILD_MODULE=OFF -DBREVORA_TSAN=ON >/dev/null
	cmake --build build/tsan -j $(JOBS)
	cd build/tsan && TSAN_OPTIONS=halt_on_error=1:die_after_fork=0 ctest --output-on-failure -j $(JOBS) -R "Concurren|Thread|Parallel"

# Fuzzes compress, decompress and the text parsers under ASan+UBSan for FUZZ_SECONDS per job;
# inputs that crash, hang, run slow or blow up memory are saved in build/fuzz/findings.
FUZZ_SECONDS ?= 60
FUZZ_JOBS ?= 4
fuzz: setup
	cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBREVORA_BUILD_MODULE=OFF -DBREVORA_BUILD_TESTS=OFF -DBREVORA_BUILD_FUZZ=ON >/dev/null
	cmake --build build/fuzz -j $(JOBS) --target compress_fuzz
	mkdir -p build/fuzz/findings
	seq $(FUZZ_JOBS) | xargs -P $(FUZZ_JOBS) -I{} env ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	  build/fuzz/compress_fuzz -seconds=$(FUZZ_SECONDS) -seed={} -out=build/fuzz/findings examples tests/cpp tests/python tests/data

bench: build
	@for b in $(CPP_BUILD)/*_bench; do echo "== $$b"; $$b; done

clean:
	rm -rf build
