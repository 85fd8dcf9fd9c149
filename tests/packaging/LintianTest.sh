#!/usr/bin/env bash
# The .deb that cpack makes from a build tree draws no error and no warning from lintian.
# Usage: LintianTest.sh BUILD-DIR BUILD-TYPE; exits 77 (skipped) where lintian or dpkg-deb is
# missing, and for a build other than the release one that the package is made from.
set -euo pipefail
build=$1
[ "${2-}" = Release ] || { echo "a ${2-} build is not packaged: skipped"; exit 77; }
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
contents=$(dpkg-deb --contents "$package")
echo "$contents"
for file in usr/bin/bincoder-cli usr/share/man/man1/bincoder-cli.1.gz \
  usr/share/bash-completion/completions/bincoder-cli usr/share/doc/bincoder/copyright; do
  grep -q " \./$file\$" <<< "$contents" || { echo "$file is not in the package" >&2; exit 1; }
done
# Notes (I:) are shown but pass; any error or warning fails.
findings=$(lintian --display-info --fail-on none "$package")
echo "$findings"
! grep -qE '^[EW]: ' <<< "$findings"
