#!/usr/bin/env bash
# The package's install rules put packaging/copyright where Debian keeps each package's
# notices: installing the "copyright" component as `make package` installs everything
# (DESTDIR, prefix /usr) gives /usr/share/doc/zorva-studio/copyright, the committed file.
# The package is made from every component in one .deb (CPack's DEB generator without
# component packages), so it holds the file too.
set -euo pipefail
build=$1
source=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
DESTDIR="$tmp/root" cmake --install "$build" --prefix /usr --component copyright >/dev/null
installed="$tmp/root/usr/share/doc/zorva-studio/copyright"
[ -s "$installed" ] || { echo "not installed: /usr/share/doc/zorva-studio/copyright" >&2; exit 1; }
cmp "$installed" "$source/packaging/copyright"
if grep -q 'CPACK_DEB_COMPONENT_INSTALL "\?ON' "$build/CPackConfig.cmake"; then
  echo "the package is split by component: the copyright file would not be in the program's .deb" >&2
  exit 1
fi
echo "the package installs /usr/share/doc/zorva-studio/copyright"
