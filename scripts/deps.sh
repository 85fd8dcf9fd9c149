#!/usr/bin/env bash
# Installs the Debian packages that the build and the tests need, where they are missing.
# Usage: scripts/deps.sh [build|run|test|all]
set -euo pipefail

build=(cmake ninja-build g++ pkg-config googletest libgtest-dev libgmock-dev libbenchmark-dev libxtst-dev
       libxcb1-dev qt6-base-dev qt6-base-dev-tools libgl-dev fonts-liberation2 libwayland-dev
       fonts-dejavu-core fonts-dejavu-extra)  # the fonts the pixel and differential tests were made with
test=(xvfb xauth xdotool xclip x11-utils x11-apps python3 openbox desktop-file-utils appstream
      clang libclang-rt-14-dev valgrind dpkg-dev file man-db lintian hyperfine time
      dbus-daemon dbus-bin at-spi2-core python3-gi gir1.2-atspi-2.0
      sway wtype wl-clipboard grim qt6-wayland passwd util-linux qt6-translations-l10n
      mmdebstrap)  # the last for tests/packaging/ChrootCheck.sh, run by hand

case "${1:-all}" in
  build|run) wanted=("${build[@]}") ;;
  test|all) wanted=("${build[@]}" "${test[@]}") ;;
  *) echo "usage: scripts/deps.sh [build|run|test|all]" >&2; exit 2 ;;
esac

missing=()
for package in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
