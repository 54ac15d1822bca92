#!/usr/bin/env bash
# Runs one end-to-end test program in a world of its own, so that tests can run in
# parallel with fixed ports and fixed host names:
#
#   run_isolated.sh [--ca FILE] PROGRAM [ARGS...]
#
# It re-executes itself in fresh network, mount and PID namespaces (and a user
# namespace when not root). Inside, the loopback interface is up, corvana.test,
# www.corvana.test and other.test name 127.0.0.1, the CA certificate FILE is trusted
# beside the system's, and PROGRAM runs with an X server (Xvfb), a window manager
# (openbox) and a D-Bus session bus of its own, and with a runtime folder of its own
# (XDG_RUNTIME_DIR), where a test may start a Wayland compositor (the harness's
# WaylandCompositor; the Wayland display of the caller is never passed on). When the
# program ends, every process of the namespace ends with it. Listing the tests of a GoogleTest program
# (--gtest_list_tests) needs none of this and runs PROGRAM directly.
set -euo pipefail

self=$(readlink -f "$0")

fail() {
  echo "run_isolated: $*" >&2
  exit 125
}

ca=""
if [[ "${1:-}" == "--ca" ]]; then
  [[ $# -ge 2 ]] || fail "--ca needs a file"
  ca=$2
  shift 2
fi
[[ $# -ge 1 ]] || fail "usage: run_isolated.sh [--ca FILE] PROGRAM [ARGS...]"

for arg in "$@"; do
  if [[ "$arg" == "--gtest_list_tests" ]]; then
    exec "$@"
  fi
done

# Waits up to $1 tenths of a second for the command after it to succeed.
wait_for() {
  local tenths=$1
  shift
  local i
  for ((i = 0; i < tenths; i++)); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}

show_log() {
  [[ -s "$1" ]] && sed 's/^/  | /' "$1" >&2
  return 0
}

case "${CORVANA_E2E_STAGE:-}" in
"")
  command -v unshare >/dev/null || fail "unshare (util-linux) is not installed"
  namespaces=(--net --mount --pid --fork --mount-proc --kill-child)
  if [[ $(id -u) -ne 0 ]]; then
    namespaces=(--user --map-root-user "${namespaces[@]}")
  fi
  if [[ -n "$ca" ]]; then
    ca=$(readlink -f "$ca")
    [[ -r "$ca" ]] || fail "cannot read the test CA certificate $ca"
    set -- --ca "$ca" "$@"
  fi
  export CORVANA_E2E_STAGE=namespace
  # unshare reports its own failure (for example when user namespaces are disabled).
  exec unshare "${namespaces[@]}" -- "$self" "$@"
  ;;

namespace)
  # PID 1 of the new PID namespace: when this script ends, the kernel ends every
  # process left in the namespace, whatever the test did.
  # The session's files (the runtime folder, and through TMPDIR the test's own
  # temporary folders) live in a tmpfs of this mount namespace, so that they vanish
  # with it even when the test is killed; only the empty mount point may stay.
  work=$(mktemp -d /tmp/corvana-e2e-session.XXXXXX) || fail "cannot create a session folder in /tmp"
  mount -t tmpfs -o mode=0700 tmpfs "$work" || fail "cannot mount a tmpfs on $work"
  # Both run from the EXIT trap, which shellcheck does not follow.
  # shellcheck disable=SC2317
  namespace_empty() { ! kill -0 -1 2>/dev/null; }
  # shellcheck disable=SC2317
  teardown() {
    # From PID 1, kill -1 reaches every other process of the namespace.
    kill -TERM -1 2>/dev/null || true
    wait_for 30 namespace_empty || kill -KILL -1 2>/dev/null || true
    umount "$work" && rmdir "$work"
  }
  trap teardown EXIT
  mkdir "$work/tmp"
  export TMPDIR="$work/tmp"

  ip link set lo up || fail "cannot bring the loopback interface up"
  # glibc answers IPv4-only name lookups with AI_ADDRCONFIG (as GLib's resolver, and so
  # the web view, makes them) only when some IPv4 address other than 127.0.0.1 exists.
  # A documentation address on lo is one, and routes nowhere.
  ip addr add 192.0.2.1/32 dev lo || fail "cannot add an address to the loopback interface"

  mkdir -p /tmp/.X11-unix
  mount -t tmpfs -o mode=1777 tmpfs /tmp/.X11-unix || fail "cannot mount a private /tmp/.X11-unix"
  # Xvfb compiles its keymap into a file of the display's name in /var/lib/xkb, which
  # every session's display :0 shares: two sessions starting at once overwrite or
  # remove each other's, and one X server fails with "Failed to compile keymap".
  if [[ -d /var/lib/xkb ]]; then
    mount -t tmpfs -o mode=0755 tmpfs /var/lib/xkb || fail "cannot mount a private /var/lib/xkb"
  fi

  cat >"$work/hosts" <<'EOF'
127.0.0.1 localhost corvana.test www.corvana.test other.test
::1 localhost ip6-localhost ip6-loopback
EOF
  mount --bind "$work/hosts" /etc/hosts || fail "cannot bind-mount the test hosts file over /etc/hosts"

  if [[ -n "$ca" ]]; then
    system_bundle=/etc/ssl/certs/ca-certificates.crt
    [[ -f "$system_bundle" ]] || fail "$system_bundle is missing (package ca-certificates)"
    cat "$system_bundle" "$ca" >"$work/ca-certificates.crt"
    mount --bind "$work/ca-certificates.crt" "$system_bundle" ||
      fail "cannot bind-mount the CA bundle over $system_bundle"
  fi

  export XDG_RUNTIME_DIR="$work/runtime"
  mkdir -m 0700 "$XDG_RUNTIME_DIR"

  command -v Xvfb >/dev/null || fail "Xvfb is not installed"
  # Xvfb writes its display number to the -displayfd descriptor once it accepts clients.
  # Its lock files would live in the /tmp that all tests share, and name processes of
  # other PID namespaces; the private socket folder and network namespace are lock enough.
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -nolock 3>"$work/display" >"$work/xvfb.log" 2>&1 &
  xvfb=$!
  if ! wait_for 100 test -s "$work/display"; then
    kill -0 "$xvfb" 2>/dev/null && echo "run_isolated: Xvfb did not get ready within 10 s" >&2 ||
      echo "run_isolated: Xvfb exited at start" >&2
    show_log "$work/xvfb.log"
    exit 125
  fi
  DISPLAY=":$(head -n1 "$work/display")"
  export DISPLAY
  export NO_AT_BRIDGE=1
  unset WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS

  command -v dbus-run-session >/dev/null || fail "dbus-run-session is not installed"
  status=0
  CORVANA_E2E_STAGE=session dbus-run-session -- "$self" "$@" || status=$?
  exit "$status"
  ;;

session)
  [[ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ]] || fail "dbus-run-session gave no session bus address"
  command -v openbox >/dev/null || fail "openbox is not installed"
  xvfb_log="$XDG_RUNTIME_DIR/../xvfb.log"
  if ! wait_for 100 xprop -root _NET_SUPPORTING_WM_CHECK; then
    echo "run_isolated: the X server took no clients within 10 s" >&2
    show_log "$xvfb_log"
    exit 125
  fi
  # A window manager announces itself with _NET_SUPPORTING_WM_CHECK on the root window.
  # On a loaded machine openbox has been seen to fail to open the display, several
  # times in a row: it gets five tries, a second apart.
  wm_ready() { [[ $(xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null) == *"window id"* ]]; }
  for try in 1 2 3 4 5; do
    [[ $try -eq 1 ]] || sleep 1
    openbox --sm-disable >"$XDG_RUNTIME_DIR/openbox.log" 2>&1 &
    openbox=$!
    for ((i = 0; i < 100; i++)); do
      wm_ready && break 2
      kill -0 "$openbox" 2>/dev/null || break
      sleep 0.1
    done
    kill "$openbox" 2>/dev/null || true
    wait "$openbox" 2>/dev/null || true
    if [[ $try -eq 5 ]]; then
      echo "run_isolated: openbox did not start managing windows" >&2
      show_log "$XDG_RUNTIME_DIR/openbox.log"
      show_log "$xvfb_log"
      exit 125
    fi
  done
  unset CORVANA_E2E_STAGE
  status=0
  "$@" || status=$?
  kill "$openbox" 2>/dev/null || true
  exit "$status"
  ;;

*)
  fail "unknown stage ${CORVANA_E2E_STAGE}"
  ;;
esac
