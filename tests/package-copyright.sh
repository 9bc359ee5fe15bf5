#!/usr/bin/env bash
# The Debian package holds packaging/copyright where Debian keeps each package's notices,
# /usr/share/doc/zorva-studio/copyright: the package is made as `make package` makes it
# (CPack's DEB generator on this build tree), but into a scratch folder, and the file in
# it is compared with the committed one.
set -euo pipefail
build=$1
source=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$tmp/work" -D CPACK_OUTPUT_FILE_PREFIX="$tmp/out" >"$tmp/cpack.log" 2>&1; then
  cat "$tmp/cpack.log" >&2
  exit 1
fi
deb=$(ls "$tmp"/out/*.deb)
dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/doc/zorva-studio/copyright > "$tmp/copyright" ||
  { echo "the package holds no /usr/share/doc/zorva-studio/copyright" >&2; exit 1; }
cmp "$tmp/copyright" "$source/packaging/copyright"
echo "$(basename "$deb") holds /usr/share/doc/zorva-studio/copyright"
