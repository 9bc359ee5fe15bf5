#!/usr/bin/env bash
# Checks the layering of Source/ against its floors (Source/floors.txt):
#  - every folder under Source/ is an area with a floor, and every area listed exists;
#  - a file of an area includes only headers of its own area and of areas on lower
#    floors (an include the floors table lists as an exception aside), and, where the
#    area has a "uses" row, only of the areas that row names; a row names no area whose
#    headers the area never includes, nor one on its own floor or above;
#  - the "juce" rows name JUCE modules, and an area includes only the modules of its row
#    and of the rows of the areas it uses;
#  - no header of Source/ or tools/ reaches itself through its includes;
#  - docs/architecture.md, where it exists, shows the same floors as the table, the same
#    uses in its code map as the uses rows, and the hosts Source/app/hosts/ makes;
#  - given the build folder, the links: every symbol an area's library (libzorva_<area>.a)
#    leaves undefined and another area's library defines is defined by the area itself or
#    by one it may use (what its "uses" row reaches; without a row, the lower floors).
# Usage: layering.sh SOURCE_FOLDER [BUILD_FOLDER] (SOURCE_FOLDER is the repository's
# Source/; its parent holds tools/ and docs/).
src="$1"
[ -d "$src" ] || { echo "no source folder: $src"; exit 1; }
[ -f "$src/floors.txt" ] || { echo "no floors table: $src/floors.txt"; exit 1; }
[ -z "$2" ] || [ -d "$2" ] || { echo "no build folder: $2"; exit 1; }
exec python3 - "$src" "$2" <<'PY'
import os
import re
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

src = os.path.realpath(sys.argv[1])
build = os.path.realpath(sys.argv[2]) if len(sys.argv) > 2 and sys.argv[2] else None
root = os.path.dirname(src)
problems = []

def report(title, lines):
    if lines:
        problems.append(title)
        problems.extend("  " + l for l in lines)

# The modules of JUCE 7, as the "juce" rows name them (without the juce_ prefix).
juceModules = {"analytics", "audio_basics", "audio_devices", "audio_formats", "audio_plugin_client",
               "audio_processors", "audio_utils", "box2d", "core", "cryptography", "data_structures",
               "dsp", "events", "graphics", "gui_basics", "gui_extra", "opengl", "osc",
               "product_unlocking", "video"}

# The floors table: "N area area ..." rows, "except FILE HEADER" rows, "uses AREA area..."
# rows and "juce AREA module..." rows.
floorOf, exceptions, tableErrors = {}, set(), []
usesOf, juceOf, rowLines = {}, {}, []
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
        elif words[0] in ("uses", "juce") and len(words) > 2:
            rows = usesOf if words[0] == "uses" else juceOf
            if words[1] in rows:
                tableErrors.append(f"floors.txt:{number}: a second {words[0]} row of {words[1]}")
            rows[words[1]] = words[2:]
            rowLines.append((number, words))
        else:
            tableErrors.append(f"floors.txt:{number}: neither a floor, an exception, a uses row nor a juce row: {line.strip()}")
for number, (kind, area, *named) in rowLines:
    if area not in floorOf:
        tableErrors.append(f"floors.txt:{number}: {kind} row of {area}, which stands on no floor")
        continue
    for other in named:
        if named.count(other) > 1:
            tableErrors.append(f"floors.txt:{number}: {kind} row of {area} names {other} twice")
        if kind == "juce" and other not in juceModules:
            tableErrors.append(f"floors.txt:{number}: {other} is no JUCE module (juce_{other})")
        elif kind == "uses" and other not in floorOf:
            tableErrors.append(f"floors.txt:{number}: {area} uses {other}, which stands on no floor")
        elif kind == "uses" and floorOf[other] >= floorOf[area]:
            tableErrors.append(f"floors.txt:{number}: {area} ({floorOf[area]}) uses {other} ({floorOf[other]}), not on a lower floor")
report("the floors table is broken:", tableErrors)
usesOf = {a: [u for u in named if u in floorOf and floorOf[u] < floorOf[a]]
          for a, named in usesOf.items() if a in floorOf}

def mayUse(area):
    # The areas an area reaches through its links: its uses row and theirs (transitively),
    # or every lower floor where it has no row.
    if area not in usesOf:
        return {a for a in floorOf if floorOf[a] < floorOf[area]}
    reached, todo = set(), list(usesOf[area])
    while todo:
        a = todo.pop()
        if a not in reached:
            reached.add(a)
            todo.extend(usesOf.get(a, [a2 for a2 in floorOf if floorOf[a2] < floorOf[a]]))
    return reached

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

juceInclude = re.compile(r'^\s*#\s*include\s*<juce_([a-z0-9_]+)/')
def juceIncludesOf(path):
    with open(path, encoding="utf-8", errors="replace") as text:
        return [(n, m.group(1)) for n, m in enumerate(map(juceInclude.match, text), 1) if m]

upward, sideways, unlisted, juceUnlisted = [], [], [], []
included = {a: set() for a in floorOf}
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
        included[area].add(other)
        line = f"{rel}:{number}: {area} ({floorOf[area]}) includes {name} ({other}, {floorOf[other]})"
        if floorOf[other] > floorOf[area]:
            upward.append(line)
        elif floorOf[other] == floorOf[area]:
            sideways.append(line)
        elif area in usesOf and other not in usesOf[area]:
            unlisted.append(f"{rel}:{number}: {area} includes {name}; its uses row lacks {other}")
    # The JUCE modules it may include: its row's and those of the areas it reaches, unless
    # one of them has no row (its library links every module).
    reach = {area} | mayUse(area)
    if all(a in juceOf for a in reach):
        allowedModules = set().union(*(juceOf[a] for a in reach))
        for number, module in juceIncludesOf(path):
            if module not in allowedModules:
                juceUnlisted.append(f"{rel}:{number}: {area} includes juce_{module}; "
                                    f"no juce row of {area} or of the areas it uses names {module}")
report("includes of an area on a higher floor (declare a host in the lower area instead):", upward)
report("includes of another area on the same floor (move the shared part to a lower floor):", sideways)
report("includes of an area the including area's uses row lacks (add it to the row in floors.txt):", unlisted)
report("areas a uses row names whose headers the area never includes (remove them from the row):",
       [f"{a} uses {u}" for a in sorted(usesOf) for u in usesOf[a] if u not in included[a]])
report("includes of JUCE modules the juce rows do not give the area (add them to its row in floors.txt):", juceUnlisted)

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

    # Its tables, by the heading of their first column: the code map ("folder", whose
    # "uses" column names the areas of each area's uses row) and the hosts ("host file":
    # the files of Source/app/hosts/, the functions each header declares and the area
    # headers it includes for them).
    tables, current = {}, None
    with open(doc, encoding="utf-8") as text:
        for line in text:
            if not line.lstrip().startswith("|"):
                current = None
                continue
            cells = [c.strip() for c in line.strip().strip("|").split("|")]
            if current is None:
                current = tables.setdefault(cells[0].strip("`*_ ").lower(), [])
                header = [c.strip("`*_ ").lower() for c in cells]
                current.append(header)
            elif not set("".join(cells)) <= set("-: "):
                current.append(cells)

    def named(cell, pattern):
        # The names a cell lists, leaving out what it says in parentheses.
        return set(re.findall(pattern, re.sub(r"\([^)]*\)", "", cell)))

    codeMap = tables.get("folder", [])
    if not codeMap or "uses" not in codeMap[0]:
        report("docs/architecture.md shows no code map (a table whose first column is \"folder\" with a \"uses\" column):", ["(none found)"])
    else:
        column, shownUses, drift = codeMap[0].index("uses"), {}, []
        for cells in codeMap[1:]:
            m = re.fullmatch(r"`Source/([a-z_]+)/`.*", cells[0])
            if m and len(cells) > column:
                shownUses[m.group(1)] = {w for w in named(cells[column], r"[a-z_]+") if w in floorOf}
        for area in sorted(floorOf):
            rowUses = set(usesOf[area]) if area in usesOf else {a for a in floorOf if floorOf[a] < floorOf[area]}
            if area not in shownUses:
                drift.append(f"{area}: no row for Source/{area}/")
            elif shownUses[area] != rowUses:
                extra, lacking = sorted(shownUses[area] - rowUses), sorted(rowUses - shownUses[area])
                drift.append(f"{area}: the docs' uses say " + ", ".join(sorted(shownUses[area]) or ["none"])
                             + "; floors.txt's " + ", ".join(sorted(rowUses) or ["none"])
                             + (f" (not in floors.txt: {', '.join(extra)})" if extra else "")
                             + (f" (missing from the docs: {', '.join(lacking)})" if lacking else ""))
        report("docs/architecture.md's code map shows other uses than Source/floors.txt:", drift)

    hostsFolder = os.path.join(src, "app", "hosts")
    hostTable = tables.get("host file", [])
    if os.path.isdir(hostsFolder):
        inCode = {}
        makes = re.compile(r"^\s*std::unique_ptr<[^>]+>\s+(make\w+)\s*\(", re.M)
        for f in sorted(os.listdir(hostsFolder)):
            if f.endswith(".h"):
                with open(os.path.join(hostsFolder, f), encoding="utf-8") as text:
                    header = text.read()
                areaHeaders = {n for n in re.findall(r'^\s*#\s*include\s*"([^"]+)"', header, re.M)
                               if n.split("/")[0] in floorOf and n.split("/")[0] != "app"}
                inCode[f[:-2]] = (set(makes.findall(header)), areaHeaders)
        shownHosts, drift = {}, []
        if not hostTable or len(hostTable[0]) < 3:
            drift.append("(no table whose first column is \"host file\", with what each makes and the interfaces' headers)")
        for cells in hostTable[1:]:
            if len(cells) >= 3:
                shownHosts[cells[0].strip("`*_ ")] = (named(cells[1], r"make\w+"), named(cells[2], r"[a-z_]+/[\w/]+\.h"))
        for name in sorted(set(inCode) | set(shownHosts)):
            if name not in shownHosts:
                drift.append(f"{name}: app/hosts/{name}.h is not in the table")
            elif name not in inCode:
                drift.append(f"{name}: the table names a host file app/hosts/{name}.h that does not exist")
            else:
                for what, shown, actual in (("makes", shownHosts[name][0], inCode[name][0]),
                                            ("interfaces", shownHosts[name][1], inCode[name][1])):
                    if shown != actual:
                        drift.append(f"{name}: the table's {what} are " + ", ".join(sorted(shown) or ["none"])
                                     + f"; app/hosts/{name}.h has " + ", ".join(sorted(actual) or ["none"]))
                if not os.path.isfile(os.path.join(hostsFolder, name + ".cpp")):
                    drift.append(f"{name}: app/hosts/{name}.cpp, which implements it, is missing")
        report("docs/architecture.md's hosts differ from Source/app/hosts/:", drift)

# The links: the symbols of the built area libraries.
linkChecked = 0
if build:
    archives, missing = {}, []
    for area in sorted(floorOf):
        archive = os.path.join(build, "Source", f"libzorva_{area}.a")
        if os.path.isfile(archive):
            archives[area] = archive
        else:
            missing.append(f"Source/libzorva_{area}.a (build the program first)")
    report(f"area libraries missing from {build}:", missing)

    def symbols(area):
        # nm's portable format, one line a symbol: "ARCHIVE[OBJECT]: NAME TYPE [VALUE SIZE]".
        out = subprocess.run(["nm", "-P", "-A", "--no-sort", archives[area]], capture_output=True,
                             text=True, check=True).stdout
        strong, weak, undefined = set(), set(), []
        for line in out.splitlines():
            head, _, rest = line.partition("]: ")
            fields = rest.split()
            if len(fields) < 2:
                continue
            name, kind = fields[0], fields[1]
            member = head.rpartition("[")[2]
            if kind == "U":
                undefined.append((member, name))
            elif kind in "VvWwu":
                weak.add(name)
            elif kind.isupper() or kind == "i":
                strong.add(name)
        return area, strong, weak, undefined

    with ThreadPoolExecutor(max_workers=8) as pool:
        table = {a: (strong, weak, undefined) for a, strong, weak, undefined in pool.map(symbols, archives)}
    definedBy = {}
    for area, (strong, _, _) in table.items():
        for name in strong:
            definedBy.setdefault(name, []).append(area)
    # An exception row lets one file's object use the area of the header it names.
    objectMayUse = {}
    for f, h in exceptions:
        objectMayUse.setdefault((areaOf(os.path.join(src, f)), os.path.basename(f) + ".o"), set()).add(
            areaOf(os.path.join(src, h)))
    crossings = []
    for area, (strong, weak, undefined) in sorted(table.items(), key=lambda t: floorOf[t[0]]):
        allowed = {area} | mayUse(area)
        for member, name in undefined:
            owners = definedBy.get(name)
            if not owners or any(o in allowed for o in owners):
                continue
            if any(name in table[a][1] for a in allowed if a in table):
                continue   # an inline copy of it is within reach
            extra = objectMayUse.get((area, member), set())
            if any(o in extra for o in owners):
                continue
            crossings.append((area, member, name, owners))
        linkChecked += 1
    if crossings:
        names = sorted({c[2] for c in crossings})
        demangled = subprocess.run(["c++filt"], input="\n".join(names), capture_output=True, text=True).stdout.split("\n")
        readable = dict(zip(names, demangled))
        report("symbols an area library uses from an area it may not use (declare a host in the lower area instead):",
               [f"libzorva_{a}.a({m}) ({a}, {floorOf[a]}) uses {readable.get(n, n)} [{n}], defined in "
                + ", ".join(f"libzorva_{o}.a ({o}, {floorOf[o]})" for o in owners)
                for a, m, n, owners in crossings])

if problems:
    print("\n".join(problems))
    sys.exit(1)
links = f"; the links of {linkChecked} area libraries hold" if build else ""
print(f"include layering holds: {len(floorOf)} areas on {len(set(floorOf.values()))} floors, no circle of headers{links}")
PY
