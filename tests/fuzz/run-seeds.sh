#!/usr/bin/env bash
# Runs a fuzz target built as a plain program (tests/fuzz/FuzzDriver.cpp) once over its
# seeds, as make fuzz starts it: the target writes its seeds into a fresh folder
# (ZORVA_FUZZ_SEEDS, then it exits), then runs over them and any committed seed folders.
#   run-seeds.sh PROGRAM SEED_FOLDER [COMMITTED_FOLDER...]
set -euo pipefail
program="$1"
seeds="$2"
shift 2
rm -rf "$seeds"
mkdir -p "$seeds"
ZORVA_FUZZ_SEEDS="$seeds" "$program"
LC_ALL=C.UTF-8 "$program" "$seeds" "$@"
