#!/usr/bin/env bash
# Two builds of the same sources give the same .deb, byte for byte, as Debian's reproducibility
# checks ask: from copies in folders of different path lengths, the second with every source
# file's time changed and another time zone, locale and umask, each with a build folder of its
# own. Where the packages differ, it lists the members and files that do.
# Usage: ReproducibleTest.sh SOURCE-DIR BUILD-TYPE; exits 77 (skipped) where a tool is missing,
# and for a build other than the release one that the package is made from.
set -euo pipefail
source=$(realpath "$1")
[ "${2-}" = Release ] || { echo "a ${2-} build is not packaged: skipped"; exit 77; }
for tool in cmake ninja cpack dpkg-deb ar tar cmp; do
  command -v "$tool" > /dev/null || { echo "$tool not found: skipped"; exit 77; }
done
# The build has to pin the time itself, as it does for someone who builds by hand.
unset SOURCE_DATE_EPOCH

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Copies the sources to FOLDER/src, builds what the package holds and packs it as FOLDER/deb.
package() {
  local folder=$1
  mkdir -p "$folder/src" "$folder/deb"
  tar -C "$source" --exclude=./build --exclude=./.git -cf - . | tar -C "$folder/src" -xf -
  if [ "${2-}" = touched ]; then
    find "$folder/src" -exec touch -h -d '2001-02-03 04:05:06' {} +
  fi
  {
    cmake -S "$folder/src" -B "$folder/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DBINCODER_TESTS=OFF -DBINCODER_BENCH=OFF &&
      cmake --build "$folder/build" -j "$(nproc)" &&
      cpack -G DEB --config "$folder/build/CPackConfig.cmake" -B "$folder/deb"
  } > "$folder/build.log" 2>&1 || { tail -40 "$folder/build.log" >&2; exit 1; }
  echo "$folder/deb"/*.deb
}

start=$SECONDS
first=$(package "$work/a")
second=$(umask 0002 && TZ=Pacific/Kiritimati LC_ALL=C.UTF-8 package "$work/a-folder-with-a-longer-name" touched)
echo "two builds in $((SECONDS - start)) s: ${first#"$work"/} and ${second#"$work"/}"
if cmp -s "$first" "$second"; then
  echo "the packages are the same, $(stat -c %s "$first") bytes"
  exit 0
fi

echo "the packages differ:" >&2
# The members' headers, then the files' names, modes, owners and times, then their bytes.
diff <(ar tv "$first") <(ar tv "$second") >&2 || true
diff <(dpkg-deb --ctrl-tarfile "$first" | tar -tv --full-time) \
  <(dpkg-deb --ctrl-tarfile "$second" | tar -tv --full-time) >&2 || true
diff <(dpkg-deb --contents "$first") <(dpkg-deb --contents "$second") >&2 || true
for deb in "$first" "$second"; do
  dpkg-deb --raw-extract "$deb" "$deb.tree"
done
(cd "$first.tree" && find . -type f | sort) | while read -r file; do
  if [ ! -f "$second.tree/$file" ]; then
    echo "${file#./}: only in the first" >&2
  elif ! cmp -s "$first.tree/$file" "$second.tree/$file"; then
    echo "${file#./}: $(cmp -l "$first.tree/$file" "$second.tree/$file" 2> /dev/null | wc -l) bytes differ" >&2
  fi
done
exit 1
