#!/usr/bin/env bash
# The .deb that cpack makes from a build tree draws no error and no warning from lintian.
# Usage: LintianTest.sh BUILD-DIR; exits 77 (skipped) where lintian or dpkg-deb is missing.
set -euo pipefail
build=$1
for tool in lintian dpkg-deb cpack; do
  command -v "$tool" > /dev/null || { echo "$tool not found: skipped"; exit 77; }
done

folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$folder" > "$folder/cpack.log" 2>&1; then
  cat "$folder/cpack.log" >&2
  exit 1
fi
package=$(echo "$folder"/*.deb)
dpkg-deb --contents "$package"
# Notes (I:) are shown but pass; any error or warning fails.
findings=$(lintian --display-info --fail-on none "$package")
echo "$findings"
! grep -qE '^[EW]: ' <<< "$findings"
