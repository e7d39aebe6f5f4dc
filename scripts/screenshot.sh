#!/bin/sh
# Starts the built Orvalis on a virtual X display (Xvfb) and saves a PNG of its main window.
# It runs with a throw-away home folder, so it shows a first start and never touches your
# settings.
#
# Usage: scripts/screenshot.sh [output.png]      (default: orvalis.png; BUILD_DIR=build)
# Needs: xvfb (xvfb-run), xauth, x11-utils (xwininfo), imagemagick (import).
set -eu
cd "$(dirname "$0")/.."

out=${1:-orvalis.png}
case $out in /*) ;; *) out="$PWD/$out" ;; esac
prog="$PWD/${BUILD_DIR:-build}/bin/orvalis"
if [ ! -x "$prog" ]; then
    echo "screenshot.sh: $prog is missing; build first (cmake --build build)" >&2
    exit 1
fi

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT INT TERM
mkdir -p "$home/Desktop"

HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache" \
XDG_DATA_HOME="$home/data" XDG_RUNTIME_DIR="$home/runtime" \
PROG="$prog" OUT="$out" \
xvfb-run -a -s "-screen 0 800x600x24 -dpi 96" sh -c '
    mkdir -p -m 700 "$XDG_RUNTIME_DIR"
    "$PROG" -platform xcb &
    pid=$!
    id=""
    for _ in $(seq 1 100); do
        id=$(xwininfo -root -tree 2>/dev/null |
             awk "/\"Orvalis\"/ { print \$1; exit }")
        [ -n "$id" ] && break
        kill -0 "$pid" 2>/dev/null || { echo "screenshot.sh: orvalis ended early" >&2; exit 1; }
        sleep 0.2
    done
    if [ -z "$id" ]; then
        echo "screenshot.sh: the window did not appear" >&2
        kill "$pid"
        exit 1
    fi
    sleep 1
    import -window "$id" "$OUT"
    status=$?
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    exit $status
'
echo "saved $out"
