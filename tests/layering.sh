#!/usr/bin/env bash
# Checks the include layering of Source/, for every area (every folder under it, so a
# new area is covered without an edit here):
#  - core includes only core; dsp only dsp and core; ui only ui, dsp and core;
#    assistant only assistant, presets and those below;
#  - no area but app/ and editor/ includes app/: an area declares the host it needs in
#    a header of its own and app/ implements it (Source/app/hosts/);
#  - nothing but editor/ includes editor/ (the main window), except the processor's
#    createEditor in app/PluginProcessor.cpp and, in live/, the two headers the main
#    window shares with the Livestream page (editor/LivePage.h, editor/CameraPill.h).
src="$1"; status=0
[ -d "$src" ] || { echo "no source folder: $src"; exit 1; }

report() { # what is wrong, then the offending lines
  if [ -n "$2" ]; then echo "$1"; echo "$2"; status=1; fi
}
includes() { # folder: every '#include "area/..."' line below it
  grep -rnE '#include "[A-Za-z_]+/' "$1"
}

only() { # area, then the areas it may include
  local area=$1; shift
  [ -d "$src/$area" ] || return 0
  local pattern; pattern=$(printf '%s|' "$@"); pattern=${pattern%|}
  report "$area includes an area above it:" "$(includes "$src/$area" | grep -vE "#include \"($pattern)/")"
}
only core core
only dsp  dsp core
only ui   ui dsp core
only assistant assistant presets ui dsp core

for dir in "$src"/*/; do
  area=$(basename "$dir")
  case "$area" in
    app|editor) ;;
    *) report "$area includes app/ (declare a host instead):" "$(includes "$dir" | grep -E '#include "app/')" ;;
  esac
  case "$area" in
    editor) ;;
    app) report "app includes editor/ outside the processor's createEditor:" \
           "$(includes "$dir" | grep -E '#include "editor/' | grep -vE "^$src/app/PluginProcessor\.cpp:")" ;;
    live) report "live includes editor/ beyond LivePage.h and CameraPill.h:" \
            "$(includes "$dir" | grep -E '#include "editor/' | grep -vE '#include "editor/(LivePage|CameraPill)\.h"')" ;;
    *) report "$area includes editor/:" "$(includes "$dir" | grep -E '#include "editor/')" ;;
  esac
done
# Files directly in Source/ (main.cpp) belong to no area: they may include anything.

[ $status -eq 0 ] && echo "include layering holds"
exit $status
