#!/usr/bin/env bash
# Builds everything with assertions, AddressSanitizer and UndefinedBehaviorSanitizer into
# build/test and runs every test: headless ones directly, display ones under xvfb-run.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/install-deps.sh"
jobs="$(nproc)"
cmake -S "$here" -B "$here/build/test" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" -DCMAKE_C_FLAGS_DEBUG="-g -O1" -DTV_SANITIZE=ON >/dev/null
cmake --build "$here/build/test" -j "$jobs"
cd "$here/build/test"
# Mesa's software renderer, whatever hardware a machine has, so pictures are repeatable.
export LIBGL_ALWAYS_SOFTWARE=1
export EGL_PLATFORM=surfaceless
status=0
ctest --output-on-failure -j "$jobs" -LE gui || status=$?
if ctest -N -L gui | grep -q 'Total Tests: [1-9]'; then
  xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure -L gui || status=$?
fi
exit $status
