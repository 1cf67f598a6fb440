# Entry points. `make` builds both programs; `make test` installs what is missing, builds with
# sanitizers and runs every test, then the threaded ones again under ThreadSanitizer (`make tsan`);
# `make run-nuvex` / `make run-velmora` start a program;
# `make format` lays out every source file in the house style (.clang-format).
JOBS ?= $(shell nproc)
BUILD ?= build
TEST_BUILD ?= build-test
FUZZ_BUILD ?= build-fuzz
BENCH_BUILD ?= build-release
TSAN_BUILD ?= build-tsan
# What the ThreadSanitizer build holds: the layers with threads and the program that uses them.
TSAN_FOLDERS = platform/win;platform/vcl;platform/plusmemo;platform/lmd;platform/com;platform/omnirig;platform/pelmorex;nuvex/engine;bench;nuvex/app
CMAKE_FLAGS ?=
# `make test` first checks the layout of every source file once the tree is formatted (.format-enforced).
FORMAT_CHECK ?= $(if $(wildcard .format-enforced),yes,no)

.PHONY: all deps configure format check-format test tsan fuzz bench run-nuvex run-velmora clean

all: configure
	cmake --build $(BUILD) -j $(JOBS)

deps:
	bash scripts/install-deps

configure:
	@test -f $(BUILD)/build.ninja || cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)

format: deps
	bash scripts/format-files | xargs -0 -r clang-format --style=file -i

check-format: deps
	bash scripts/check-format

test: deps
ifeq ($(FORMAT_CHECK),yes)
	bash scripts/check-format
endif
	@test -f $(TEST_BUILD)/build.ninja || cmake -S . -B $(TEST_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug \
		-DNV_SANITIZE=ON -DNV_WERROR=ON $(CMAKE_FLAGS)
	cmake --build $(TEST_BUILD) -j $(JOBS)
	@test -f $(FUZZ_BUILD)/build.ninja || CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja \
		-DCMAKE_BUILD_TYPE=RelWithDebInfo -DNV_FUZZ=ON -DNV_SANITIZE=ON -DBUILD_TESTING=ON $(CMAKE_FLAGS)
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzzers
	JOBS=$(JOBS) bash scripts/run-tests $(TEST_BUILD) $(FUZZ_BUILD)
	$(MAKE) --no-print-directory tsan

tsan: deps
	@test -f $(TSAN_BUILD)/build.ninja || cmake -S . -B $(TSAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DNV_TSAN=ON -DNV_WERROR=ON -DNV_ONLY="$(TSAN_FOLDERS)" $(CMAKE_FLAGS)
	cmake --build $(TSAN_BUILD) -j $(JOBS)
	JOBS=$(JOBS) bash scripts/run-tsan $(TSAN_BUILD)

bench: deps
	@test -f $(BENCH_BUILD)/build.ninja || cmake -S . -B $(BENCH_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release \
		-DNV_BENCH=ON $(CMAKE_FLAGS)
	cmake --build $(BENCH_BUILD) -j $(JOBS)
	bash scripts/run-bench $(BENCH_BUILD)

run-nuvex: deps all
	$(BUILD)/bin/nuvex

run-velmora: deps all
	$(BUILD)/bin/velmora

clean:
	rm -rf $(BUILD) $(TEST_BUILD) $(FUZZ_BUILD) $(BENCH_BUILD) $(TSAN_BUILD)
