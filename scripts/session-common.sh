# Sourced by the session scripts (wayland-session.sh, gnome-session.sh,
# speech-session.sh), which set `session` to their own name first. Gives a
# private folder ($work) with the XDG folders below it, the PIDs of what the
# script starts (pids), stopped in reverse order at the end, and bounded
# waits that name what did not come up.

if [ $# -eq 0 ]; then
    echo "usage: $session COMMAND [ARGUMENTS...]" >&2
    exit 2
fi

work=$(mktemp -d)
export XDG_RUNTIME_DIR="$work/run"
export XDG_CONFIG_HOME="$work/config"
export XDG_DATA_HOME="$work/data"
export XDG_CACHE_HOME="$work/cache"
mkdir -p -m 0700 "$XDG_RUNTIME_DIR"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME"

pids=()
cleanup() {
    local i
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        kill "${pids[i]}" 2>/dev/null || true
    done
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        wait "${pids[i]}" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "$session: $*" >&2
    for log in "$work"/*.log; do
        [ -s "$log" ] || continue
        echo "--- ${log##*/} (last lines)" >&2
        tail -n 20 "$log" >&2
    done
    exit 1
}

# Waits up to 30 s until `test FLAG FILE` holds (-e a file, -S a socket),
# checking that its maker still runs.
wait_for_path() {
    local flag=$1 file=$2 pid=$3 what=$4
    for _ in $(seq 1 300); do
        test "$flag" "$file" && return 0
        kill -0 "$pid" 2>/dev/null || fail "$what ended before $file appeared"
        sleep 0.1
    done
    fail "$what did not make $file within 30 s"
}
wait_for_file() { wait_for_path -e "$@"; }
wait_for_socket() { wait_for_path -S "$@"; }

# Waits up to 30 s for a name on the session bus to be owned.
wait_for_name() {
    local name=$1 what=$2
    gdbus wait --session --timeout 30 "$name" || fail "$what did not take $name on the session bus within 30 s"
}

# A private bus at $work/NAME, exported as ADDRESS_VARIABLE.
start_bus() {
    local name=$1 variable=$2 what=$3
    dbus-daemon --session --nofork --nopidfile --address="unix:path=$work/$name" >"$work/$name.log" 2>&1 &
    pids+=($!)
    wait_for_file "$work/$name" "${pids[-1]}" "$what"
    export "$variable=unix:path=$work/$name"
}
