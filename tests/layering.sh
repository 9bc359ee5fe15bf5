#!/usr/bin/env bash
# Checks the include layering of Source/: core includes no other area; dsp and ui
# build on core alone (ui also on dsp); the routing, presets, takes and updates
# libraries never include the application (app/) or the main window (editor/). The
# pads, karaoke, pages and camera areas hold services that the processor owns and
# that call back into it, so they may include app/, but never the main window.
src="$1"; status=0
allowed() { # area, then the areas it may include
  local area=$1; shift
  [ -d "$src/$area" ] || return 0
  local pattern; pattern=$(printf '%s|' "$@"); pattern=${pattern%|}
  local hits
  hits=$(grep -rnE '#include "[A-Za-z_]+/' "$src/$area" | grep -vE "#include \"($pattern)/")
  if [ -n "$hits" ]; then echo "$area includes an area above it:"; echo "$hits"; status=1; fi
}
allowed core core
allowed dsp  dsp core
allowed ui   ui dsp core
for area in routing presets takes updates; do
  [ -d "$src/$area" ] || continue
  hits=$(grep -rnE '#include "(app|editor)/' "$src/$area")
  if [ -n "$hits" ]; then echo "$area includes app/ or editor/:"; echo "$hits"; status=1; fi
done
for area in pads karaoke pages camera; do
  [ -d "$src/$area" ] || continue
  hits=$(grep -rnE '#include "editor/' "$src/$area")
  if [ -n "$hits" ]; then echo "$area includes editor/:"; echo "$hits"; status=1; fi
done
[ $status -eq 0 ] && echo "include layering holds"
exit $status
