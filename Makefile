# Zorva Studio: the two commands of the README.
#   make run   installs what is missing, builds and starts the program
#   make test  installs what is missing, builds and runs every test through CTest

BUILD ?= build/release
JOBS  ?= $(shell nproc 2>/dev/null || echo 2)
LAUNCHER := $(shell command -v ccache 2>/dev/null)

.PHONY: all setup configure build run test bench gallery clean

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

bench: build
	@cmake --build $(BUILD) -j $(JOBS) --target zorva_bench
	@$(BUILD)/bench/zorva_bench

gallery: build
	@cmake --build $(BUILD) -j $(JOBS) --target zorva_gallery
	@mkdir -p build/gallery && $(BUILD)/tools/gallery/zorva_gallery build/gallery
	@echo "Gallery pictures are in build/gallery/"

clean:
	@rm -rf build/release build/debug
