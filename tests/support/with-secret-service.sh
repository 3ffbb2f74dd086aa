#!/usr/bin/env bash
# Runs a command in a D-Bus session of its own, with a GNOME Keyring daemon serving
# the Secret Service there: its login keyring made and unlocked in a temporary home,
# so the test touches no keyring of the machine's user. The command finds the
# daemon's process id in VELKO_TEST_SECRET_SERVICE_PID: stopping the daemon
# (SIGSTOP) holds every answer of the service until it is continued (SIGCONT).
# usage: with-secret-service.sh command [arguments]
set -euo pipefail
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME=$home XDG_DATA_HOME=$home/data XDG_CONFIG_HOME=$home/config XDG_CACHE_HOME=$home/cache
export XDG_RUNTIME_DIR=$home/run
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
exec dbus-run-session -- bash -c '
    printf "velko-test" | gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>&1 &
    daemon=$!
    # The daemon owns its bus name once it serves; give it ten seconds at most.
    for _ in $(seq 100); do
        if dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
            org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q "boolean true"; then
            break
        fi
        sleep 0.1
    done
    status=0
    VELKO_TEST_SECRET_SERVICE_PID=$daemon "$@" || status=$?
    # A command that ended while it held the answers leaves the daemon stopped.
    kill -CONT "$daemon" 2>/dev/null || true
    kill "$daemon" 2>/dev/null || true
    wait "$daemon" 2>/dev/null || true
    exit "$status"
' with-secret-service "$@"
