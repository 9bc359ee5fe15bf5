#!/usr/bin/env bash
# Builds the libFuzzer target for the overlay server's request answering with Debian's
# clang (address and undefined-behaviour sanitizers) and runs it.
#   tools/fuzz/run.sh [SECONDS]     (default 600; needs the resources of build/release)
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
seconds="${1:-600}"
out="$here/build/fuzz"
mkdir -p "$out/corpus"
resources="$here/build/release/generated/resources"
[ -f "$resources/BinaryData.cpp" ] || { echo "build the program first (make build)"; exit 1; }
juce=/usr/share/juce/modules

flags=(-std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
       -DJUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1 -DJUCE_STANDALONE_APPLICATION=0 -DJUCE_USE_CURL=0
       -DJUCE_WEB_BROWSER=0 -DJUCE_DISPLAY_SPLASH_SCREEN=0 -DNDEBUG=1
       -I"$juce" -I"$here/Source" -I"$resources")
if [ ! -f "$out/juce_core.o" ]; then
  clang++ "${flags[@]/-fsanitize=fuzzer,address,undefined/-fsanitize=fuzzer-no-link,address,undefined}" \
    -c "$juce/juce_core/juce_core.cpp" -o "$out/juce_core.o"
fi
if [ ! -f "$out/BinaryData.o" ] || [ "$resources/BinaryData.cpp" -nt "$out/BinaryData.o" ]; then
  clang++ -std=c++20 -O1 -c "$resources/BinaryData.cpp" -I"$resources" -o "$out/BinaryData.o"
fi
clang++ "${flags[@]}" "$here/tools/fuzz/respond_fuzz.cpp" "$here/Source/karaoke/ScoreOverlayServer.cpp" \
  "$out/juce_core.o" "$out/BinaryData.o" -lz -lpthread -ldl -lrt -o "$out/respond_fuzz"

printf 'GET /score/mine/style.css HTTP/1.1\r\nHost: 127.0.0.1:17890\r\n\r\n' > "$out/corpus/seed1"
printf 'GET /api/events HTTP/1.1\r\nhost: localhost:17890\r\n\r\n' > "$out/corpus/seed2"
printf 'GET / HTTP/1.1\r\nHost: 127.0.0.1:17890\r\n\r\n' > "$out/corpus/seed3"
cd "$out"
./respond_fuzz -max_total_time="$seconds" -max_len=4096 -dict="$here/tools/fuzz/respond.dict" -print_final_stats=1 corpus
