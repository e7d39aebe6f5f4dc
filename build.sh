#!/bin/sh
# Installs what is missing on a Debian 12 machine, builds Orvalis, then starts it (run) or runs
# every test (test). Usage: ./build.sh run | test
set -eu
cd "$(dirname "$0")"

# What building and running need: the compiler, Qt, the engine and its SDK, the fonts decks
# use, zlib, help2man for the manual page, and a virtual display for a machine without one.
RUN_PACKAGES="build-essential cmake qt6-base-dev libreoffice-impress-nogui libreoffice-dev
fonts-liberation2 zlib1g-dev help2man xvfb xauth"
# What the tests add: package and manual page checks, the completion, the batch recipes (GNU
# parallel, jq, a one-node Slurm cluster), ghostscript for the hostile-deck checks; and
# what scripts/screenshot.sh uses.
TEST_PACKAGES="dpkg-dev file man-db lintian desktop-file-utils bash-completion parallel jq
x11-utils imagemagick ghostscript slurm-wlm munge"

case "${1:-run}" in
test) PACKAGES="$RUN_PACKAGES $TEST_PACKAGES" ;;
*) PACKAGES="$RUN_PACKAGES" ;;
esac

missing=""
for p in $PACKAGES; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
    as_root=""
    [ "$(id -u)" -eq 0 ] || as_root="sudo"
    $as_root apt-get update
    # shellcheck disable=SC2086
    DEBIAN_FRONTEND=noninteractive $as_root apt-get install -y $missing
fi

BUILD_DIR="${BUILD_DIR:-build}"
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$BUILD_DIR" -j "$(nproc)"

case "${1:-run}" in
run)
    if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
        echo "No display: starting Orvalis on a virtual one (Xvfb)." >&2
        exec xvfb-run -a "$BUILD_DIR/bin/orvalis"
    fi
    exec "$BUILD_DIR/bin/orvalis"
    ;;
test)
    exec ctest --test-dir "$BUILD_DIR" --output-on-failure
    ;;
*)
    echo "usage: $0 run|test" >&2
    exit 2
    ;;
esac
