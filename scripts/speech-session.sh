#!/usr/bin/env bash
# Runs a command with a sound server and a speech service of its own: a
# PulseAudio whose only output is a null sink (recorded through its monitor,
# quillory_null.monitor), and a speech-dispatcher that speaks with espeak-ng
# into it. Both are stopped by their PID when the command ends; the
# command's exit status is returned. Works as root and without a desktop.
#
#   speech-session.sh COMMAND [ARGUMENTS...]
#
# The command finds XDG_RUNTIME_DIR, PULSE_SERVER, PULSE_SINK and
# SPEECHD_ADDRESS set, and QUILLORY_SPEECH_MONITOR naming the sink's monitor.
set -euo pipefail

session=speech-session.sh
# shellcheck source=scripts/session-common.sh
source "$(dirname "$0")/session-common.sh"

# PulseAudio keeps its cookie and state below HOME.
export HOME="$work/home"
mkdir -p "$HOME"

# The sound server: no configuration file is read (-n), so no real device
# is looked for; as root it runs as a user's server would, in the foreground,
# never leaving on idle, with a socket that anyone here may use.
export PULSE_SERVER="unix:$work/run/pulse.sock"
export PULSE_SINK=quillory_null
export QUILLORY_SPEECH_MONITOR=quillory_null.monitor
pulseaudio -n --daemonize=no --system=false --use-pid-file=no --exit-idle-time=-1 --disallow-exit \
    --load="module-null-sink sink_name=quillory_null rate=22050 channels=1" \
    --load="module-native-protocol-unix auth-anonymous=1 socket=$work/run/pulse.sock" \
    >"$work/pulseaudio.log" 2>&1 &
pids+=($!)
wait_for_socket "$work/run/pulse.sock" "${pids[-1]}" "pulseaudio"
pactl set-default-sink quillory_null >/dev/null 2>&1 || fail "pulseaudio does not answer"

# The speech service, with a configuration of its own: espeak-ng, through
# PulseAudio, on a socket here, never leaving while the command runs.
mkdir -p "$work/speechd"
ln -s /etc/speech-dispatcher/modules "$work/speechd/modules"
cat >"$work/speechd/speechd.conf" <<'EOF'
LogLevel 3
AudioOutputMethod "pulse"
AddModule "espeak-ng" "sd_espeak-ng" "espeak-ng.conf"
DefaultModule espeak-ng
DefaultLanguage "en"
EOF
socket="$work/run/speechd.sock"
export SPEECHD_ADDRESS="unix_socket:$socket"
speech-dispatcher -s -t 0 -C "$work/speechd" -c unix_socket -S "$socket" -L "$work" \
    -P "$work/speechd.pid" >"$work/speech-dispatcher.log" 2>&1 &
pids+=($!)
wait_for_socket "$socket" "${pids[-1]}" "speech-dispatcher"

set +e
"$@"
status=$?
set -e
exit "$status"
