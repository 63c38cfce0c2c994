#!/usr/bin/env bash
# Duskmoor: install what is missing, build, and run the game or the tests.
#   ./build.sh run    build and run (./Duskmoor.bin, or the generated demo disc)
#   ./build.sh test   build and run every test, plain and with sanitizers, and
#                     the fuzz targets (DUSKMOOR_FUZZ_SECONDS each, 5 by default)
set -euo pipefail
cd "$(dirname "$0")"
top=$(pwd)

packages=(
  cmake ninja-build g++ pkg-config
  libsdl2-dev libtomlplusplus-dev libimgui-dev libstb-dev libopenal-dev libopenal1 libgl-dev libgl1-mesa-dri libegl-mesa0 libglx-mesa0
  libgtest-dev libgmock-dev libbenchmark-dev
  gcc-mipsel-linux-gnu binutils-mipsel-linux-gnu libc6-dev-mipsel-cross qemu-user
  clang libclang-rt-14-dev llvm-14 libopengl-dev
  xorriso mame-tools ffmpeg xvfb xauth strace libx11-dev libx11-6 zlib1g-dev
)

install_missing() {
  local missing=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
}

configure_and_build() {  # dir, extra cmake args...
  local dir=$1; shift
  cmake -S "$top" -B "$top/$dir" -G Ninja "$@" >/dev/null
  cmake --build "$top/$dir" -j "$(nproc)"
}

# Tests need a display for the window and OpenGL; without one, a virtual
# X server with Mesa's software rasteriser stands in.
with_display() {
  if [ -n "${DISPLAY:-}" ]; then "$@"; else xvfb-run -a -s "-screen 0 1920x1200x24" "$@"; fi
}

run_tests() {  # dir
  with_display ctest --test-dir "$top/$1" --output-on-failure -j "$(nproc)" --timeout 900
}

case "${1:-}" in
  run)
    install_missing
    # The optimisation the tests and the benchmarks measure (-O2); GCC 12's
    # -O3 inlining of the standard library's string and vector inserts
    # prints warnings about accesses that cannot happen.
    # Line tables only, as the test command builds, so that the two share
    # the build folder's objects.
    configure_and_build build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDUSKMOOR_TESTS=OFF -DDUSKMOOR_BENCH=OFF \
      -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG"
    if [ -f "$top/Duskmoor.bin" ]; then
      exec "$top/build/duskmoor"
    fi
    mkdir -p "$top/demo"
    "$top/build/duskmoor-make-demo-disc" "$top/demo/Duskmoor.bin"
    echo "No Duskmoor.bin here: running the generated demo disc in demo/"
    cd "$top/demo" && exec "$top/build/duskmoor"
    ;;
  test)
    install_missing
    export LIBGL_ALWAYS_SOFTWARE=1 ALSOFT_DRIVERS=null
    # ctest runs a test a core: one rasteriser thread each, so the software
    # renderer's threads do not wait on each other for cores already busy.
    export LP_NUM_THREADS=${LP_NUM_THREADS:-1}
    # Line tables only (-g1): a failure's stack still names files and lines,
    # and the three builds compile and link faster and take a third of the
    # disk that full debug information would.
    configure_and_build build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDUSKMOOR_TESTS=ON -DDUSKMOOR_BENCH=ON \
      -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG"
    run_tests build
    configure_and_build build-asan -DCMAKE_BUILD_TYPE=Debug -DDUSKMOOR_SANITIZE=ON -DDUSKMOOR_BENCH=OFF \
      -DCMAKE_CXX_FLAGS_DEBUG="-g1"
    ASAN_OPTIONS=detect_leaks=0:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
      run_tests build-asan
    # The parsers of outside data under libFuzzer, a few seconds each (the
    # fuzz build is Clang's, so it also keeps the tree building with Clang).
    CC=clang CXX=clang++ configure_and_build build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDUSKMOOR_FUZZ=ON \
      -DDUSKMOOR_TESTS=OFF -DDUSKMOOR_BENCH=OFF -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG"
    "$top/tests/fuzz/run_fuzz.sh" "$top/build-fuzz" "${DUSKMOOR_FUZZ_SECONDS:-5}"
    ;;
  *)
    echo "usage: $0 run|test" >&2
    exit 2
    ;;
esac
