#!/usr/bin/env bash
# The bash completion of bincoder-cli offers every option of --help, the commands as the first
# operand only, files, and nothing for a wrap width. Usage: CompletionTest.sh BINCODER-CLI SCRIPT
set -uo pipefail
cli=$1
# shellcheck source=/dev/null
source "$2"

folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
cd "$folder" && touch notes.txt

# Completes the last word of the line, as bash does for the command bincoder-cli.
offers() {
  COMP_WORDS=(bincoder-cli "$@")
  COMP_CWORD=$#
  COMPREPLY=()
  _bincoder_cli
  printf '%s\n' "${COMPREPLY[@]}" | sort
}

failures=0
expect() {
  local name=$1 want=$2 got=$3
  if [ "$want" != "$got" ]; then
    printf '%s: want [%s], got [%s]\n' "$name" "$(echo $want)" "$(echo $got)" >&2
    failures=$((failures + 1))
  fi
}

options=$("$cli" --help | sed -nE '/^ +-/{s/^ +//; s/  .*//; p}' | tr ',' '\n' |
  sed -E 's/^ +//; s/=.*//' | sort)
long=$(echo "$options" | grep -- '^--')
[ "$(echo "$options" | wc -l)" -ge 10 ] || { echo "too few options in --help" >&2; exit 1; }

expect "a dash" "$options" "$(offers -)"
expect "two dashes" "$long" "$(offers --)"
expect "a prefix" "--decode" "$(offers --de)"
expect "first operand" "$(printf '%s\n' decode encode notes.txt | sort)" "$(offers '')"
expect "first operand after options" "$(printf '%s\n' decode encode notes.txt | sort)" \
  "$(offers -b -w 76 --wrap 3 -dw 5 '')"
expect "a command prefix" "decode" "$(offers dec)"
expect "second operand" "notes.txt" "$(offers encode '')"
expect "after a file" "notes.txt" "$(offers notes.txt no)"
expect "wrap width" "" "$(offers -w '')"
expect "long wrap width" "" "$(offers --wrap '')"
expect "combined wrap width" "" "$(offers -bw '')"
exit $((failures > 0))
