#!/usr/bin/env bash
# Draws the editor, the goods dialog and the About box on a fixture state,
# under a virtual X display, into the given folder (default: docs/).
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-docs}
mkdir -p "$out"
preset=${PRESET:-default}
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" --target pomander_screenshots >/dev/null
xvfb-run -a -s "-screen 0 1280x1024x24" "build/$preset/tests/editor/pomander_screenshots" "$out"
echo "Screenshots written to $out/"
