# Shell helpers that the set-up script and the test scripts source:
#   source "$root/scripts/lib.sh"
# Only shell built-ins and the commands each helper names are used, so that
# tests/setup can run scripts/install-deps on a PATH of stand-ins.

# Whether the Debian package $1 is installed.
installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

# Runs the command as root: itself when we are root, otherwise through sudo.
as_root() {
    if [ "$(id -u)" -eq 0 ]; then
        "$@"
    else
        sudo "$@"
    fi
}

# apt-get as root, asking nothing. Through env: sudo would drop a variable set
# in front of it.
apt_get_as_root() { as_root env DEBIAN_FRONTEND=noninteractive apt-get "$@"; }

# Counted checks: PASS or FAIL and the name on standard output; the caller
# prints "$passed passed, $failed failed" at the end.
passed=0
failed=0
pass() {
    passed=$((passed + 1))
    echo "PASS: $1"
}
fail() {
    failed=$((failed + 1))
    echo "FAIL: $1"
}
check() { # check NAME COMMAND...
    local name=$1
    shift
    if "$@"; then pass "$name"; else fail "$name"; fi
}

# Starts an X server of the caller's own (Xvfb, 1024x768, no window manager),
# exports DISPLAY for it and leaves its process id in xvfb_pid; the caller
# ends it. Xvfb takes a free display itself and writes its number once it
# accepts connections, so two scripts never race for one display. It never
# resets between clients: a program starting while it reset would be turned
# away. Exits the script when the server does not start within a minute.
#   start_xvfb FOLDER     (FOLDER keeps the display number and xvfb.log)
start_xvfb() {
    local folder=$1 display_fd
    exec {display_fd}>"$folder/display"
    Xvfb -displayfd "$display_fd" -screen 0 1024x768x24 -nolisten tcp -noreset \
        >"$folder/xvfb.log" 2>&1 &
    xvfb_pid=$!
    exec {display_fd}>&-
    for _ in $(seq 600); do
        [ -s "$folder/display" ] && break
        kill -0 "$xvfb_pid" 2>/dev/null || { cat "$folder/xvfb.log" >&2; exit 1; }
        sleep 0.1
    done
    [ -s "$folder/display" ] || { echo "Xvfb did not start" >&2; exit 1; }
    DISPLAY=":$(head -n1 "$folder/display")"
    export DISPLAY
}
