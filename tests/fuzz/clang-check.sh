#!/usr/bin/env bash
# Checks that every fuzz target's own file and the program sources it lists compile under
# clang with the flags make fuzz gives them: the fuzz build is configured (not built) in
# WORK_FOLDER (its resource table generated, as program sources include its header) and
# each of its compile commands for those files runs as far as clang's
# code generation, without LLVM's optimisation passes and with nothing written (a bare
# -fsyntax-only misses what clang checks only as it generates code, such as the ABI of
# vector returns in a function built for another processor). The normal build compiles
# them with GCC only, so a GCC-only construct would otherwise surface only at the next
# make fuzz.
#   clang-check.sh REPO WORK_FOLDER     (exit 77, a skip, where clang is absent)
set -euo pipefail
repo="$1"
work="$2"
if ! command -v clang++ >/dev/null || ! command -v clang >/dev/null; then
  echo "clang is not installed (scripts/setup.sh installs it): the fuzz sources were not checked"
  exit 77
fi
mkdir -p "$work"
cmake -S "$repo/tests/fuzz" -B "$work" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >"$work/configure.log" 2>&1 \
  || { cat "$work/configure.log"; exit 1; }
# The resource table's header, which program sources include, is generated, not compiled.
cmake --build "$work" --target zorva_resource_table >>"$work/configure.log" 2>&1 \
  || { cat "$work/configure.log"; exit 1; }
# One command per file (a program source several targets list is checked once), written
# NUL-separated for xargs; the JUCE modules' own files are left out. The JUCE modules are
# parsed once, into a precompiled header of the flags every command shares (the defines
# and include folders of single targets left out: clang takes those on top of it); a file
# that sets a JUCE_ macro before its JUCE includes goes without it, as in the program's
# build.
python3 - "$repo" "$work" <<'PY'
import json, os, re, shlex, sys
repo, work = sys.argv[1], sys.argv[2]
ours = (repo + "/Source/", repo + "/tests/fuzz/")
pch = os.path.join(work, "juce.pch")
def flags(entry):
    words, kept, skip = shlex.split(entry["command"]), [], False
    for w in words[1:]:
        if skip:
            skip = False
        elif w == "-o":
            skip = True
        elif w != "-c" and w != entry["file"]:
            kept.append(w)
    return words[0], kept
entries, seen = [], set()
for entry in json.load(open(os.path.join(work, "compile_commands.json"))):
    if entry["file"].startswith(ours) and entry["file"] not in seen:
        seen.add(entry["file"])
        entries.append(entry)
if not entries:
    sys.exit("no fuzz sources found in " + work + "/compile_commands.json")
compiler, first = flags(entries[0])
shared = [w for w in first if all(w in flags(e)[1] for e in entries)]
q = lambda words: " ".join(shlex.quote(w) for w in words)
with open(os.path.join(work, "pch.h"), "w") as header:
    header.write('#include "' + repo + '/Source/JucePch.h"\n')
with open(os.path.join(work, "pch-command"), "w") as out:
    out.write(q([compiler] + shared + ["-x", "c++-header", os.path.join(work, "pch.h"), "-o", pch]))
with open(os.path.join(work, "checks"), "w") as out:
    for e in entries:
        own = flags(e)[1]
        if not re.search(r"^\s*#\s*define\s+JUCE_", open(e["file"]).read(), re.M):
            own += ["-include-pch", pch]
        out.write("cd " + shlex.quote(e["directory"]) + " && " + q([compiler] + own + ["-S", "-emit-llvm", "-Xclang", "-disable-llvm-passes", "-o", "/dev/null", e["file"]]) + "\0")
PY
bash -c "$(cat "$work/pch-command")" || { echo "the JUCE modules do not compile under clang"; exit 1; }
count=$(tr -cd '\0' <"$work/checks" | wc -c)
jobs="${ZORVA_CLANG_CHECK_JOBS:-2}"
if xargs -0 -n 1 -P "$jobs" bash -c 'eval "$1"' check <"$work/checks"; then
  echo "$count fuzz and program sources compile under $(clang++ --version | head -n 1)"
else
  echo "some fuzz or program sources no longer compile under clang (messages above)"
  exit 1
fi
