#!/usr/bin/env bash
# Installs everything Zorva Studio needs to build and test on Debian 12:
# the Debian packages (once, only the missing ones) and the two Be Vietnam Pro
# fonts from the npm registry. Safe to run again; it does nothing when all is there.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
deps="$here/build/deps"

packages=(
  build-essential cmake pkg-config ccache git
  juce-modules-source juce-tools
  libgtest-dev libgmock-dev
  libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxcomposite-dev
  libxext-dev libxrender-dev libfreetype-dev libfontconfig1-dev
  libasound2-dev libasound2-plugins libjack-jackd2-dev libcurl4-openssl-dev
  libflac-dev libvorbis-dev libogg-dev
  librubberband-dev libpulse-dev libfftw3-dev pulseaudio pulseaudio-utils libdbus-1-dev
  xvfb xauth xdg-utils zlib1g-dev clang ca-certificates x11-apps
  libgtk-3-dev libwebkit2gtk-4.0-dev apache2-utils
  libmp3lame0 libmp3lame-dev libxtst-dev
  ibus ibus-unikey fcitx5 fcitx5-unikey xdotool dbus-x11
  festival festvox-kallpc16k sox
  openbox xclip
  dpkg-dev desktop-file-utils strace
  ffmpeg libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev libheif-dev
  fonts-dejavu-extra fonts-noto-mono libcairo2-dev libsecret-1-dev locales
  gnome-keyring libsecret-tools dbus-daemon dbus-bin
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad gstreamer1.0-libav
  libturbojpeg0-dev libv4l-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

# npm may come from Debian's package or from a Node.js build that ships its own.
command -v npm >/dev/null 2>&1 || missing+=(npm)

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing Debian packages: ${missing[*]}"
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Fonts: fetched from the npm registry, never committed.
fontpkg="@expo-google-fonts/be-vietnam-pro@0.4.1"
fonts="$deps/fonts"
if [ ! -s "$fonts/BeVietnamPro-Medium.ttf" ] || [ ! -s "$fonts/BeVietnamPro-SemiBold.ttf" ]; then
  echo "Fetching fonts ($fontpkg)"
  mkdir -p "$deps/npm" "$fonts"
  tarball=$(cd "$deps/npm" && npm pack --silent "$fontpkg" | tail -n 1)
  tmp=$(mktemp -d)
  tar -xzf "$deps/npm/$tarball" -C "$tmp" \
      package/500Medium/BeVietnamPro_500Medium.ttf \
      package/600SemiBold/BeVietnamPro_600SemiBold.ttf
  cp "$tmp/package/500Medium/BeVietnamPro_500Medium.ttf" "$fonts/BeVietnamPro-Medium.ttf"
  cp "$tmp/package/600SemiBold/BeVietnamPro_600SemiBold.ttf" "$fonts/BeVietnamPro-SemiBold.ttf"
  rm -rf "$tmp"
fi

# ---------------------------------------------------------------------------------------
# Icons: the line drawings of lucide-static (ISC licence), fetched from the npm registry,
# never committed. Only the icons named in tools/iconpaths/icons.txt are extracted, with
# the package's licence; the build turns them into path data (cmake/ZorvaIcons.cmake).
iconpkg="lucide-static@1.87.0"
icons="$deps/icons"
iconlist="$here/tools/iconpaths/icons.txt"
iconnames=$(awk '!/^#/ && NF >= 3 && $3 != "-" { sub(/:.*/, "", $3); print $3 }' "$iconlist" | sort -u)
iconsmissing=0
[ "$(cat "$icons/VERSION" 2>/dev/null)" = "$iconpkg" ] || iconsmissing=1
[ -s "$icons/LICENSE" ] || iconsmissing=1
for n in $iconnames; do
  [ -s "$icons/$n.svg" ] || iconsmissing=1
done
if [ "$iconsmissing" -ne 0 ]; then
  icontarball="$deps/npm/lucide-static-${iconpkg##*@}.tgz"
  if [ ! -s "$icontarball" ]; then
    echo "Fetching icons ($iconpkg)"
    mkdir -p "$deps/npm"
    icontarball="$deps/npm/$(cd "$deps/npm" && npm pack --silent "$iconpkg" | tail -n 1)"
  fi
  tmp=$(mktemp -d)
  members=(package/LICENSE)
  for n in $iconnames; do members+=("package/icons/$n.svg"); done
  tar -xzf "$icontarball" -C "$tmp" "${members[@]}"
  rm -rf "$icons"
  mkdir -p "$icons"
  cp "$tmp/package/LICENSE" "$icons/LICENSE"
  for n in $iconnames; do cp "$tmp/package/icons/$n.svg" "$icons/$n.svg"; done
  echo "$iconpkg" > "$icons/VERSION"
  rm -rf "$tmp"
fi
