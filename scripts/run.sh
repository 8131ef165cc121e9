#!/usr/bin/env bash
# Builds the viewer (Release) into build/release and starts it on FILE or on the bundled sample.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/install-deps.sh"
cmake -S "$here" -B "$here/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTV_BUILD_TESTS=OFF >/dev/null
cmake --build "$here/build/release"
exe="$here/build/release/tavelund-viewer"
if [ ! -x "$exe" ]; then
  echo "The viewer is not built yet: this checkout has the libraries and tools only." >&2
  exit 1
fi
if [ $# -ge 1 ]; then
  exec "$exe" "$1"
fi
sample="$(ls "$here"/sample_data/*.tvd 2>/dev/null | head -n 1 || true)"
if [ -n "$sample" ]; then
  exec "$exe" "$sample"
fi
exec "$exe"
