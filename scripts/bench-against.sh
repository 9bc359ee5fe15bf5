#!/usr/bin/env bash
# Measures one bench case on an earlier revision and on the working tree in one run:
# the earlier revision is built in a worktree of its own with its own bench harness,
# build files and libraries (a harness of today may link libraries the revision does
# not have yet) and only the one case, its own file of the case where it has one and
# this tree's otherwise; then the two programs take turns, three rounds, and the best
# figure of each is printed with their ratio. For developers; `make bench BASE=<rev>`
# calls it. JOBS sets the build's parallel jobs (all cores), RATE the sample rate whose
# line is compared.
#   scripts/bench-against.sh <revision> [case] [bench file] [build folder]
set -eu
base="${1:?usage: $0 <revision> [case] [bench file] [build folder]}"
case_name="${2:-Processor/FirstStart}"
case_file="${3:-bench_processor.cpp}"
build="${4:-build/release}"
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"

rev=$(git rev-parse --verify --quiet "$base^{commit}") || { echo "no such revision: $base" >&2; exit 2; }
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
launcher=$(command -v ccache 2>/dev/null || true)
launch_flags=()
[ -n "$launcher" ] && launch_flags=(-DCMAKE_CXX_COMPILER_LAUNCHER="$launcher" -DCMAKE_C_COMPILER_LAUNCHER="$launcher")

# The earlier revision with its own bench/ (put back as the revision has it, should an
# earlier run have changed it), less every case file but the one measured.
old="$here/build/bench-base-${rev:0:10}"
if [ ! -d "$old/src" ]; then
  mkdir -p "$old"
  git worktree add --detach "$old/src" "$rev" >/dev/null
fi
git -C "$old/src" checkout -q "$rev" -- bench
for f in "$old"/src/bench/bench_*.cpp; do
  if [ -e "$f" ] && [ "$(basename "$f")" != "$case_file" ]; then rm -f "$f"; fi
done
if ! git cat-file -e "$rev:bench/$case_file" 2>/dev/null; then
  [ -e "bench/$case_file" ] || { echo "no bench file $case_file in the working tree nor in ${rev:0:10}" >&2; exit 2; }
  cp "bench/$case_file" "$old/src/bench/"
fi
[ -d build/deps ] && [ ! -e "$old/src/build/deps" ] && mkdir -p "$old/src/build" && cp -r build/deps "$old/src/build/deps"
cmake -S "$old/src" -B "$old/build" -DCMAKE_BUILD_TYPE=Release "${launch_flags[@]}" >/dev/null
cmake --build "$old/build" -j "$jobs" --target zorva_bench >/dev/null
cmake --build "$build" -j "$jobs" --target zorva_bench >/dev/null

# The figure of a case: "x real time" of its line at RATE (the first line of the case
# when RATE is not set; a case measured at several sample rates prints one line each).
figure() {
  "$1" "$case_name" | awk -v c="$case_name" -v r="${RATE:-}" \
    '$1 == c && (r == "" || $2 == r) && ! done { sub ("x", "", $3); print $3; done = 1 }'
}
best_old=0; best_new=0
for round in 1 2 3; do
  o=$(figure "$old/build/bench/zorva_bench"); n=$(figure "$build/bench/zorva_bench")
  echo "round $round: ${rev:0:10} ${o}x, working tree ${n}x"
  best_old=$(awk -v a="$best_old" -v b="$o" 'BEGIN { print (b > a ? b : a) }')
  best_new=$(awk -v a="$best_new" -v b="$n" 'BEGIN { print (b > a ? b : a) }')
done
awk -v c="$case_name" -v r="${rev:0:10}" -v o="$best_old" -v n="$best_new" \
  'BEGIN { printf "%s: %s %.1fx, working tree %.1fx real time: %.2f times the speed\n", c, r, o, n, (o > 0 ? n / o : 0) }'
