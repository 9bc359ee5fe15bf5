# Zorva Studio: the two commands of the README.
#   make run   installs what is missing, builds and starts the program
#   make test  installs what is missing, builds and runs every test through CTest

BUILD ?= build/release
JOBS  ?= $(shell nproc 2>/dev/null || echo 2)
LAUNCHER := $(shell command -v ccache 2>/dev/null)
# The tests spend much of their time waiting on the private servers, displays and programs
# they start (about half of each core is idle at one test per core), so twice as many
# run at once as there are build jobs.
TEST_JOBS ?= $(shell echo $$(( 2 * $(JOBS) )))

.PHONY: all setup configure build run test bench gallery fuzz install package clean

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

# Prints at its end how long the build (configure and compile) and the tests took; the
# set-up step (packages, fonts, icons, models) runs first and is not counted. The build
# includes every program the default build leaves out (zorva_unbuilt_programs: the bench,
# the gallery and the developer tools), so that one that no longer builds fails here.
test: setup
	@start=$$(date +%s); \
	$(MAKE) --no-print-directory build || exit $$?; \
	cmake --build $(BUILD) -j $(JOBS) --target zorva_unbuilt_programs || exit $$?; \
	built=$$(date +%s); \
	bash scripts/test.sh $(BUILD) $(TEST_JOBS); status=$$?; \
	end=$$(date +%s); \
	printf '\nBuild (configure and compile): %dm %02ds. Tests: %dm %02ds.\n' \
	  $$(((built - start) / 60)) $$(((built - start) % 60)) $$(((end - built) / 60)) $$(((end - built) % 60)); \
	exit $$status

# Installs the program, its desktop entry and its icons under PREFIX (staged under
# DESTDIR when it is given); a package for /usr comes from `make package`.
PREFIX ?= /usr/local
install: build
	@DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

# The Debian package (CPack, dpkg-shlibdeps for its dependencies) in $(BUILD)/package.
package: build
	@cd $(BUILD) && cpack -G DEB >/dev/null && ls -1 "$(CURDIR)/$(BUILD)/package/"*.deb

# With BASE=<revision>, the first-start case and the voice chain with every stage on
# (at 48 kHz) are also measured against that revision in the same run
# (scripts/bench-against.sh).
bench: build
	@cmake --build $(BUILD) -j $(JOBS) --target zorva_bench
	@$(BUILD)/bench/zorva_bench
	@$(if $(BASE),bash scripts/bench-against.sh $(BASE) Processor/FirstStart bench_processor.cpp $(BUILD))
	@$(if $(BASE),RATE=48000 bash scripts/bench-against.sh $(BASE) VoiceChain bench_voicechain.cpp $(BUILD))

gallery: build
	@cmake --build $(BUILD) -j $(JOBS) --target zorva_gallery
	@# The sheets are painted in windows: without a display, a virtual one is used.
	@mkdir -p build/gallery && $(if $(DISPLAY),,xvfb-run -a -s "-screen 0 1920x1080x24") $(BUILD)/tools/gallery/zorva_gallery build/gallery
	@echo "Gallery pictures are in build/gallery/"

# The fuzz targets (clang, libFuzzer, ASan, UBSan) in build/fuzz: share codes, the sound
# library's catalogue reader, the scene and camera-setup files, the assistant's answer
# reading and tool-call checks, release notes and update payloads, the notification JSON,
# the picture reader, the XML files' readers, the score overlay server's request answering.
# Each writes its seeds (the assistant also reads those committed in
# tests/fuzz/assistant-corpus), then fuzzes for FUZZ_SECONDS; FUZZ=<target> runs only
# that one. make test builds the same targets as plain programs that run their seeds once
# and checks their sources under clang (tests/fuzz/SeedRuns.cmake).
FUZZ_SECONDS ?= 600
FUZZ_TARGETS := share_code_fuzz catalogue_fuzz scene_file_fuzz assistant_fuzz release_notes_fuzz notification_fuzz tflite_model_fuzz
FUZZ_TARGETS += picture_fuzz
# The saved-state reader: the XML gate and its parse, held to JUCE's reader.
FUZZ_TARGETS += saved_state_fuzz
# The score overlay server's answers to any request.
FUZZ_TARGETS += respond_fuzz
FUZZ ?= $(FUZZ_TARGETS)
# Per target, in build/fuzz: the seed folder it writes, its corpus folder, its dictionary
# (in tests/fuzz) and the prefix of the crash files it leaves; a fifth word names a
# folder of committed seeds that it reads as well.
fuzz_files_share_code_fuzz := seeds corpus share_code.dict ./
fuzz_files_catalogue_fuzz  := catalogue-seeds catalogue-corpus catalogue.dict ./catalogue-
fuzz_files_scene_file_fuzz := scene-seeds scene-corpus scene_file.dict ./scene-
fuzz_files_assistant_fuzz  := assistant-seeds assistant-corpus assistant.dict ./assistant- ../../tests/fuzz/assistant-corpus
fuzz_files_release_notes_fuzz := release-notes-seeds release-notes-corpus release_notes.dict ./release-notes-
fuzz_files_notification_fuzz  := notification-seeds notification-corpus notification.dict ./notification-
# The longest input libFuzzer builds (its own default is 4096 bytes): room for nesting
# deep enough to overflow a recursive reader (tests/fuzz/FuzzSupport.h: maxInputBytes).
FUZZ_MAX_LEN := 262144
# Seconds one input may take: an answer that long read a dozen times under the sanitizers
# takes a second or two, more while other work shares the cores; a reader that is slower
# than linear takes far longer on it.
FUZZ_TIMEOUT := 25
# The picture and saved-state readers are bounded in cost as well as in what they
# accept: one input of either may take at most 5 s and 1 GB (a picture, a settings file or
# a state of the longest input takes a fraction of that under the sanitizers), so an input
# that is slow or greedy without crashing fails the run too.
fuzz_limits_picture_fuzz     := -timeout=5 -rss_limit_mb=1024 -malloc_limit_mb=1024
fuzz_limits_saved_state_fuzz := -timeout=5 -rss_limit_mb=1024 -malloc_limit_mb=1024
fuzz_files_tflite_model_fuzz  := tflite-seeds tflite-corpus tflite_model.dict ./tflite-
fuzz_files_picture_fuzz := picture-seeds picture-corpus picture.dict ./picture-
fuzz_files_saved_state_fuzz   := saved-state-seeds saved-state-corpus saved_state.dict ./saved-state-
fuzz_files_respond_fuzz       := respond-seeds respond-corpus respond.dict ./respond-

define run_fuzz
	@mkdir -p build/fuzz/$(word 2,$(fuzz_files_$(1)))
	@rm -rf build/fuzz/$(word 1,$(fuzz_files_$(1)))
	@ZORVA_FUZZ_SEEDS=$(CURDIR)/build/fuzz/$(word 1,$(fuzz_files_$(1))) build/fuzz/$(1)
	@cd build/fuzz && LC_ALL=C.UTF-8 ./$(1) -max_total_time=$(FUZZ_SECONDS) -max_len=$(FUZZ_MAX_LEN) $(or $(fuzz_limits_$(1)),-timeout=$(FUZZ_TIMEOUT) -rss_limit_mb=1024) \
	  -dict=../../tests/fuzz/$(word 3,$(fuzz_files_$(1))) -artifact_prefix=$(word 4,$(fuzz_files_$(1))) \
	  $(word 2,$(fuzz_files_$(1))) $(word 1,$(fuzz_files_$(1))) $(word 5,$(fuzz_files_$(1)))

endef

fuzz: setup
	@$(if $(filter-out $(FUZZ_TARGETS),$(FUZZ)),echo "make fuzz: no target $(filter-out $(FUZZ_TARGETS),$(FUZZ)) (targets: $(FUZZ_TARGETS))" >&2; exit 2)
	@cmake -S tests/fuzz -B build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  $(if $(LAUNCHER),-DCMAKE_CXX_COMPILER_LAUNCHER=$(LAUNCHER) -DCMAKE_C_COMPILER_LAUNCHER=$(LAUNCHER)) >/dev/null
	@cmake --build build/fuzz -j $(JOBS) --target $(filter $(FUZZ_TARGETS),$(FUZZ))
	$(foreach t,$(filter $(FUZZ_TARGETS),$(FUZZ)),$(call run_fuzz,$(t)))

clean:
	@rm -rf build/release build/debug
