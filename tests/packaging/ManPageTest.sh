#!/usr/bin/env bash
# The manual page and --help name the same commands and options, the page is of the version that
# --version shows, and it formats without a warning. Usage: ManPageTest.sh BINCODER-CLI PAGE
set -euo pipefail
cli=$1 page=$2

# ".TH BINCODER\-CLI 1 DATE "Bincoder 1.1" ..." against "bincoder-cli 1.1".
shown=$("$cli" --version)
titled=$(sed -nE 's/^\.TH .* "Bincoder ([^"]+)" .*/\1/p' "$page")
if [ "bincoder-cli $titled" != "$shown" ]; then
  echo "$page is of version '$titled', --version shows '$shown'" >&2
  exit 1
fi

# "  -w, --wrap=COLS   text" gives -w and --wrap; "  encode   text" gives encode.
from_help=$("$cli" --help | sed -nE '/^ +[a-z-]/{s/^ +//; s/  .*//; p}' |
  tr ',' '\n' | sed -E 's/^ +//; s/=.*//' | sort -u)
# The tag line after each .TP of the OPTIONS section.
from_page=$(awk '/^\.SH/ { options = ($2 == "OPTIONS"); next }
                 options && tag { print; tag = 0 }
                 options && /^\.TP/ { tag = 1 }' "$page" |
  sed -E 's/\\-/-/g; s/^\.BR? //; s/"[^"]*"/ /g; s/ =.*//' | tr -s ' ' '\n' | sed '/^$/d' | sort -u)

[ -n "$from_help" ] || { echo "nothing read from --help" >&2; exit 1; }
if [ "$from_help" != "$from_page" ]; then
  echo "--help and $page differ (< --help, > page):" >&2
  diff <(echo "$from_help") <(echo "$from_page") >&2 || true
  exit 1
fi

# What vanishes on encoding without a word, the kinds that users meet and ask about.
for vanishing in 'the asterisk \*' 'not UTF\\-8' 'characters that Windows\\-1251 lacks'; do
  grep -q "$vanishing" "$page" || { echo "$page does not say that $vanishing vanishes" >&2; exit 1; }
done

if command -v man > /dev/null; then
  warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 > /dev/null)
  [ -z "$warnings" ] || { echo "$warnings" >&2; exit 1; }
fi
echo "$(echo "$from_help" | wc -l) items in both"
