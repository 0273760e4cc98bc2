# Sourced by the GUI tests and benchmarks: a scratch folder, $work, and an X
# server of their own (start_xvfb of scripts/lib.sh), both gone at exit. Sets
# DISPLAY and leaves Wayland out.
# shellcheck source=../../scripts/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib.sh"
work=$(mktemp -d)
xvfb_pid=""
cleanup() {
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

start_xvfb "$work"
unset WAYLAND_DISPLAY
