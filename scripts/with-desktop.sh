#!/usr/bin/env bash
# Runs a command with its own HOME and XDG folders, a private D-Bus session with an
# unlocked keyring, and a virtual display: what the host needs, shared with no other run.
set -euo pipefail
scratch="$(mktemp -d /tmp/quorvel-desktop.XXXXXX)"
trap 'rm -rf "$scratch"' EXIT
export HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/data" \
  XDG_CACHE_HOME="$scratch/cache" XDG_STATE_HOME="$scratch/state" XDG_RUNTIME_DIR="$scratch/run"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_STATE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
export QUORVEL_DESKTOP_COMMAND="$*"
exec dbus-run-session -- bash -c '
  printf "pw" | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1 || true
  exec xvfb-run -a -s "-screen 0 1600x1000x24" bash -c "$QUORVEL_DESKTOP_COMMAND"'
