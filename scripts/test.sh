#!/usr/bin/env bash
# Builds and runs every test: headless ones directly, display ones under xvfb-run.
#
#   scripts/test.sh              assertions, AddressSanitizer and UndefinedBehaviorSanitizer, in
#                                build/test; freed memory is filled (cmake/SanitizerDefaults.cpp)
#   scripts/test.sh --optimised  the program as users run it: optimised, no sanitizers, in
#                                build/optimised; glibc fills what it hands out and takes back
#   scripts/test.sh --all        both, one after the other
#   scripts/test.sh --threads    the tests of the work shared among threads under ThreadSanitizer,
#                                in build/tsan; the libraries' own reports are suppressed by name
#                                (cmake/tsan.supp)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"

case "${1:-}" in
  "") builds=(sanitized) ;;
  --optimised) builds=(optimised) ;;
  --all) builds=(sanitized optimised) ;;
  --threads) builds=(threads) ;;
  *)
    echo "usage: $0 [--optimised | --all | --threads]" >&2
    exit 2
    ;;
esac

"$here/scripts/install-deps.sh"
jobs="$(nproc)"

# Runs the suite of the build folder $1; its status is the suite's.
run_suite() (
  cd "$1"
  # Mesa's software renderer, whatever hardware a machine has, so pictures are repeatable.
  export LIBGL_ALWAYS_SOFTWARE=1
  export EGL_PLATFORM=surfaceless
  status=0
  ctest --output-on-failure -j "$jobs" -LE gui || status=$?
  if ctest -N -L gui | grep -q 'Total Tests: [1-9]'; then
    xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure -L gui || status=$?
  fi
  exit $status
)

status=0
for build in "${builds[@]}"; do
  case "$build" in
    sanitized)
      dir="$here/build/test"
      cmake -S "$here" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
        -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" -DCMAKE_C_FLAGS_DEBUG="-g -O1" -DTV_SANITIZE=ON >/dev/null
      cmake --build "$dir" -j "$jobs"
      run_suite "$dir" || status=$?
      ;;
    optimised)
      dir="$here/build/optimised"
      cmake -S "$here" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTV_SANITIZE=OFF >/dev/null
      cmake --build "$dir" -j "$jobs"
      # Every block glibc hands out starts as 0x41 bytes and every block it takes back becomes
      # 0xBE bytes; without its per-thread cache, small blocks too. A freed string read back
      # then shows as such, where it would otherwise often still read as it was.
      MALLOC_PERTURB_=190 GLIBC_TUNABLES=glibc.malloc.tcache_count=0 run_suite "$dir" || status=$?
      ;;
    threads)
      dir="$here/build/tsan"
      cmake -S "$here" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
        -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" -DCMAKE_C_FLAGS_DEBUG="-g -O1" -DTV_SANITIZE_THREAD=ON >/dev/null
      cmake --build "$dir" -j "$jobs"
      # The reader, the steps after it, PDF drawing, flap clipping, both views' arrays, texture
      # forms, mirror pairing, classification, record pools, a page's lines read near it, a large
      # part's cells, and the helper they share.
      threaded='WorkerThreads|BoundParts|PatternLinesThreads|PdfExport|ModelGLBatches|PatternGLBatches|MaterialGLForms'
      threaded+='|PatternMirror|PatternClassify|VertexCornerLists|RecordPool|BlockSupplier|TvdSweep|TvdReaderV'
      threaded+='|TvdStreamedRead|OpenDocument|OutputCommandsTest.Pdf|PatternJobWindows|PartCells'
      (cd "$dir" && LIBGL_ALWAYS_SOFTWARE=1 EGL_PLATFORM=surfaceless \
        ctest --output-on-failure -j "$jobs" -LE gui -R "$threaded") || status=$?
      ;;
  esac
done
exit $status
