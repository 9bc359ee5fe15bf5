# Zorva Studio: the two commands of the README.
#   make run   installs what is missing, builds and starts the program
#   make test  installs what is missing, builds and runs every test through CTest

BUILD ?= build/release
JOBS  ?= $(shell nproc 2>/dev/null || echo 2)
LAUNCHER := $(shell command -v ccache 2>/dev/null)

.PHONY: all setup configure build run test bench gallery fuzz clean

all: build

setup:
	@bash scripts/setup.sh

configure: setup
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release \
	  $(if $(LAUNCHER),-DCMAKE_CXX_COMPILER_LAUNCHER=$(LAUNCHER) -DCMAKE_C_COMPILER_LAUNCHER=$(LAUNCHER)) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@bash scripts/run.sh $(BUILD)/Source/ZorvaStudio

test: build
	@bash scripts/test.sh $(BUILD) $(JOBS)

# With BASE=<revision>, the first-start case is also measured against that revision
# in the same run (scripts/bench-against.sh).
bench: build
	@cmake --build $(BUILD) -j $(JOBS) --target zorva_bench
	@$(BUILD)/bench/zorva_bench
	@$(if $(BASE),bash scripts/bench-against.sh $(BASE) Processor/FirstStart bench_processor.cpp $(BUILD))

gallery: build
	@cmake --build $(BUILD) -j $(JOBS) --target zorva_gallery
	@# The sheets are painted in windows: without a display, a virtual one is used.
	@mkdir -p build/gallery && $(if $(DISPLAY),,xvfb-run -a -s "-screen 0 1920x1080x24") $(BUILD)/tools/gallery/zorva_gallery build/gallery
	@echo "Gallery pictures are in build/gallery/"

# The fuzz targets (clang, libFuzzer, ASan, UBSan) in build/fuzz: share codes, then the
# sound library's catalogue reader. Each writes its seeds, then fuzzes for FUZZ_SECONDS.
# Not part of make test.
FUZZ_SECONDS ?= 600
fuzz: setup
	@cmake -S tests/fuzz -B build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  $(if $(LAUNCHER),-DCMAKE_CXX_COMPILER_LAUNCHER=$(LAUNCHER) -DCMAKE_C_COMPILER_LAUNCHER=$(LAUNCHER)) >/dev/null
	@cmake --build build/fuzz -j $(JOBS) --target share_code_fuzz catalogue_fuzz
	@rm -rf build/fuzz/seeds && mkdir -p build/fuzz/corpus
	@ZORVA_FUZZ_SEEDS=$(CURDIR)/build/fuzz/seeds build/fuzz/share_code_fuzz
	@cd build/fuzz && LC_ALL=C.UTF-8 ./share_code_fuzz -max_total_time=$(FUZZ_SECONDS) -timeout=5 -rss_limit_mb=1024 \
	  -dict=../../tests/fuzz/share_code.dict -artifact_prefix=./ corpus seeds
	@rm -rf build/fuzz/catalogue-seeds && mkdir -p build/fuzz/catalogue-corpus
	@ZORVA_FUZZ_SEEDS=$(CURDIR)/build/fuzz/catalogue-seeds build/fuzz/catalogue_fuzz
	@cd build/fuzz && LC_ALL=C.UTF-8 ./catalogue_fuzz -max_total_time=$(FUZZ_SECONDS) -timeout=5 -rss_limit_mb=1024 \
	  -dict=../../tests/fuzz/catalogue.dict -artifact_prefix=./catalogue- catalogue-corpus catalogue-seeds
	@# The assistant's answer reading and tool-call checks; seeds: tests/fuzz/assistant-corpus.
	@cmake --build build/fuzz -j $(JOBS) --target assistant_fuzz
	@mkdir -p build/fuzz/assistant-corpus
	@cd build/fuzz && LC_ALL=C.UTF-8 ./assistant_fuzz -max_total_time=$(FUZZ_SECONDS) -timeout=5 -rss_limit_mb=1024 \
	  -dict=../../tests/fuzz/assistant.dict -artifact_prefix=./assistant- assistant-corpus ../../tests/fuzz/assistant-corpus

clean:
	@rm -rf build/release build/debug
