#!/usr/bin/env bash
# Builds the program in the release preset and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh run
cmake --preset release > /dev/null
cmake --build --preset release
if [ -x build/release/ui/bincoder ]; then
  exec build/release/ui/bincoder "$@"
fi
# Until the window exists: the filter on a sample text.
printf 'Пример текста\n' | tee /dev/stderr | build/release/cli/bincoder-cli encode
