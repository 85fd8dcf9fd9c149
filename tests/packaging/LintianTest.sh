#!/usr/bin/env bash
# The .deb that cpack makes from a build tree draws no error, no warning and no note from lintian,
# recommends what the window needs on Wayland and in other languages, holds programs without a
# search path of their own, the icons in every size, and one version throughout.
# Usage: LintianTest.sh BUILD-DIR BUILD-TYPE; exits 77 (skipped) where lintian or dpkg-deb is
# missing, and for a build other than the release one that the package is made from.
set -euo pipefail
build=$1
[ "${2-}" = Release ] || { echo "a ${2-} build is not packaged: skipped"; exit 77; }
for tool in lintian dpkg-deb dpkg-parsechangelog cpack readelf nm; do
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
icons=()
for size in 16 32 48 64 128 256; do
  icons+=("usr/share/icons/hicolor/${size}x$size/apps/org.example.Bincoder.png")
done
for file in usr/bin/bincoder usr/bin/bincoder-cli usr/share/man/man1/bincoder-cli.1.gz \
  usr/share/bash-completion/completions/bincoder-cli usr/share/doc/bincoder/copyright \
  usr/share/metainfo/org.example.Bincoder.metainfo.xml "${icons[@]}"; do
  grep -q " \./$file\$" <<< "$contents" || { echo "$file is not in the package" >&2; exit 1; }
done
fail() { echo "$*" >&2; exit 1; }

recommends=$(dpkg-deb --field "$package" Recommends)
echo "Recommends: $recommends"
for wanted in qt6-wayland qt6-translations-l10n; do
  grep -qE "(^|, )$wanted(,|$)" <<< "$recommends" || fail "$wanted is not recommended"
done

root=$folder/root
dpkg-deb --extract "$package" "$root"
for program in "$root"/usr/bin/*; do
  if readelf --dynamic "$program" | grep -E 'R(UN)?PATH'; then
    fail "${program#"$root"} has a search path of its own"
  fi
done
for size in 16 32 48 64 128 256; do
  file "$root/usr/share/icons/hicolor/${size}x$size/apps/org.example.Bincoder.png" |
    grep -q "PNG image data, $size x $size," || fail "the icon of size $size is not a $size-pixel PNG"
done

# One version: the package's, the changelog's, the filter's, the AppStream release's and the
# manual pages'.
version=$(dpkg-deb --field "$package" Version)
zcat "$root/usr/share/doc/bincoder/changelog.gz" > "$folder/changelog"
logged=$(dpkg-parsechangelog -l "$folder/changelog" -S Version)
shown=$("$root/usr/bin/bincoder-cli" --version)
released=$(grep -oP '<release version="\K[^"]+' "$root/usr/share/metainfo/org.example.Bincoder.metainfo.xml")
echo "version $version, changelog $logged, --version '$shown', AppStream $released"
[ "$logged" = "$version" ] || fail "the changelog's version $logged is not the package's $version"
[ "$shown" = "bincoder-cli $version" ] || fail "--version shows '$shown', not the package's $version"
[ "$released" = "$version" ] || fail "the AppStream release $released is not the package's $version"
for page in "$root"/usr/share/man/man1/*.gz; do
  zcat "$page" | grep -q "^\.TH .* \"Bincoder $version\"" ||
    fail "the manual page ${page##*/} is not of version $version"
done

# Fortified, each program: the filter calls glibc's checked functions, and the window program's
# fortifiable calls left plain are those that its lintian override names: the poll of one
# descriptor, and reads into buffers whose size is known only when it runs.
fortifiable=/usr/share/lintian/data/binaries/hardened-functions
nm --dynamic --undefined-only --format=just-symbols "$root/usr/bin/bincoder-cli" |
  grep -v '__stack_chk' | grep -q '^__.*_chk' || fail "bincoder-cli calls no fortified function"
plain=$(nm --dynamic --undefined-only --format=just-symbols "$root/usr/bin/bincoder" |
  sed 's/@.*//' | grep -xFf "$fortifiable" | grep -vxE 'poll|read' | tr '\n' ' ' || true)
[ -z "$plain" ] || fail "bincoder calls these fortifiable functions plain: $plain"

# Any error, warning or note (I:) fails; overridden tags are not shown.
findings=$(lintian --display-info --fail-on none "$package")
echo "$findings"
! grep -qE '^[EWI]: ' <<< "$findings"
