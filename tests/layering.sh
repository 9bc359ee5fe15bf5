#!/usr/bin/env bash
# Checks the include layering of Source/ against its floors (Source/floors.txt):
#  - every folder under Source/ is an area with a floor, and every area listed exists;
#  - a file of an area includes only headers of its own area and of areas on lower
#    floors (an include the floors table lists as an exception aside);
#  - no header of Source/ or tools/ reaches itself through its includes;
#  - docs/architecture.md, where it exists, shows the same floors as the table.
# Usage: layering.sh SOURCE_FOLDER (the repository's Source/; its parent holds tools/ and docs/).
src="$1"
[ -d "$src" ] || { echo "no source folder: $src"; exit 1; }
[ -f "$src/floors.txt" ] || { echo "no floors table: $src/floors.txt"; exit 1; }
exec python3 - "$src" <<'PY'
import os
import re
import sys

src = os.path.realpath(sys.argv[1])
root = os.path.dirname(src)
problems = []

def report(title, lines):
    if lines:
        problems.append(title)
        problems.extend("  " + l for l in lines)

# The floors table: "N area area ..." rows and "except FILE HEADER" rows.
floorOf, exceptions, tableErrors = {}, set(), []
with open(os.path.join(src, "floors.txt"), encoding="utf-8") as table:
    for number, line in enumerate(table, 1):
        words = line.split("#", 1)[0].split()
        if not words:
            continue
        if words[0] == "except" and len(words) == 3:
            exceptions.add((words[1], words[2]))
        elif words[0].isdigit() and len(words) > 1:
            for area in words[1:]:
                if area in floorOf:
                    tableErrors.append(f"floors.txt:{number}: {area} stands on two floors")
                floorOf[area] = int(words[0])
        else:
            tableErrors.append(f"floors.txt:{number}: neither a floor nor an exception: {line.strip()}")
report("the floors table is broken:", tableErrors)

folders = sorted(d for d in os.listdir(src) if os.path.isdir(os.path.join(src, d)))
report("folders of Source/ without a floor (add it to the floors in floors.txt):",
       [d + "/" for d in folders if d not in floorOf])
report("areas of the floors table with no folder (remove them from floors.txt):",
       sorted(a + "/" for a in floorOf if a not in folders))
report("exceptions of the floors table naming no file (remove them from floors.txt):",
       sorted(f"{f} {h}" for f, h in exceptions
              if not (os.path.isfile(os.path.join(src, f)) and os.path.isfile(os.path.join(src, h)))))

# Every quoted include, resolved the way the compiler does: beside the including file
# first, then from the include folders (Source/, and tests/ for the tools' test helpers).
includeLine = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]')
searchRoots = [src, os.path.join(root, "tests")]

def resolve(including, name):
    for base in [os.path.dirname(including)] + searchRoots:
        path = os.path.normpath(os.path.join(base, name))
        if os.path.isfile(path):
            return path
    return None

def includesOf(path):
    found = []
    with open(path, encoding="utf-8", errors="replace") as text:
        for number, line in enumerate(text, 1):
            m = includeLine.match(line)
            if m:
                target = resolve(path, m.group(1))
                if target:
                    found.append((number, m.group(1), target))
    return found

def sources(folder):
    for base, dirs, files in os.walk(folder):
        dirs.sort()
        for f in sorted(files):
            if f.endswith((".h", ".hpp", ".cpp", ".mm", ".c")):
                yield os.path.join(base, f)

graph = {}
def areaOf(path):
    rel = os.path.relpath(path, src)
    return rel.split(os.sep)[0] if os.sep in rel and not rel.startswith("..") else None

upward, sideways = [], []
for path in sources(src):
    graph[path] = includesOf(path)
    area = areaOf(path)
    if area not in floorOf:
        continue   # files directly in Source/, or a folder reported above
    rel = os.path.relpath(path, src)
    for number, name, target in graph[path]:
        other = areaOf(target)
        if other is None or other == area or other not in floorOf:
            continue
        if (rel, os.path.relpath(target, src)) in exceptions:
            continue
        line = f"{rel}:{number}: {area} ({floorOf[area]}) includes {name} ({other}, {floorOf[other]})"
        if floorOf[other] > floorOf[area]:
            upward.append(line)
        elif floorOf[other] == floorOf[area]:
            sideways.append(line)
report("includes of an area on a higher floor (declare a host in the lower area instead):", upward)
report("includes of another area on the same floor (move the shared part to a lower floor):", sideways)

# Circles of headers: a header that reaches itself through what it includes.
tools = os.path.join(root, "tools")
if os.path.isdir(tools):
    for path in sources(tools):
        graph[path] = includesOf(path)

def isHeader(path):
    return path.endswith((".h", ".hpp"))

def headerIncludes(path):
    if path not in graph:
        graph[path] = includesOf(path)
    return [t for _, _, t in graph[path] if isHeader(t)]

def shown(path):
    return os.path.relpath(path, root)

circles, done, onPath = [], set(), []
def walk(header):
    # Depth first; a header met again on the current path closes a circle.
    onPath.append(header)
    for nxt in headerIncludes(header):
        if nxt in onPath:
            circle = onPath[onPath.index(nxt):] + [nxt]
            circles.append(" -> ".join(shown(p) for p in circle))
        elif nxt not in done:
            walk(nxt)
    onPath.pop()
    done.add(header)

sys.setrecursionlimit(10000)
for header in sorted(p for p in list(graph) if isHeader(p)):
    if header not in done:
        walk(header)
report("headers that reach themselves through their includes:", sorted(set(circles)))

# docs/architecture.md shows the floors in a table whose first column is "floor".
doc = os.path.join(root, "docs", "architecture.md")
if os.path.isfile(doc):
    shownFloors, inTable = {}, False
    with open(doc, encoding="utf-8") as text:
        for line in text:
            cells = [c.strip().strip("`*_ ").lower() for c in line.strip().strip("|").split("|")]
            if not line.lstrip().startswith("|") or len(cells) < 2:
                inTable = False
                continue
            if cells[0] == "floor":
                inTable = True
            elif inTable and cells[0].isdigit():
                words = re.findall(r"[a-z_]+", cells[1].replace("`", ""))
                for area in (w for w in words if w != "and"):
                    shownFloors[area] = int(cells[0])
    if not shownFloors:
        report("docs/architecture.md shows no floors table (a table whose first column is \"floor\"):", ["(none found)"])
    else:
        drift = [f"{a}: floor {floorOf.get(a, 'none')} in floors.txt, {shownFloors.get(a, 'none')} in the docs"
                 for a in sorted(set(floorOf) | set(shownFloors)) if floorOf.get(a) != shownFloors.get(a)]
        report("docs/architecture.md shows other floors than Source/floors.txt:", drift)

if problems:
    print("\n".join(problems))
    sys.exit(1)
print(f"include layering holds: {len(floorOf)} areas on {len(set(floorOf.values()))} floors, no circle of headers")
PY
