#!/usr/bin/env bash
# Runs a program as on a machine with a GPU under NVIDIA's own driver, on a machine
# with none:
#
#   with_nvidia_devices.sh PROGRAM [ARGS...]
#
# It re-executes itself in a mount namespace of its own, where /dev is a tmpfs that
# holds every entry of the machine's /dev (bound in, or the same symbolic link) and
# beside them nvidiactl, nvidia0 and nvidia-modeset, the devices that driver makes,
# each /dev/null bound over an empty file. Then it becomes PROGRAM, with the same
# process ID and environment, so that PROGRAM, the processes it starts and the
# programs it opens see those devices, and nothing outside the namespace does. It must
# run where mounts may be made: inside run_isolated.sh's namespaces.
set -euo pipefail

fail() {
  echo "with_nvidia_devices: $*" >&2
  exit 125
}

if [[ "${1:-}" != "--in-namespace" ]]; then
  [[ $# -ge 1 ]] || fail "usage: with_nvidia_devices.sh PROGRAM [ARGS...]"
  command -v unshare >/dev/null || fail "unshare (util-linux) is not installed"
  exec unshare --mount --propagation private -- "$(readlink -f "$0")" --in-namespace "$@"
fi
shift

# The machine's /dev stays reachable under a folder of the namespace's own while a
# tmpfs covers /dev; the folder is unmounted once every entry is bound in.
machine=$(mktemp -d) || fail "cannot create a folder for the machine's /dev"
mount --rbind /dev "$machine" || fail "cannot bind the machine's /dev"
mount -t tmpfs -o mode=0755 tmpfs /dev || fail "cannot mount a tmpfs over /dev"
shopt -s dotglob nullglob
for entry in "$machine"/*; do
  name=${entry##*/}
  if [[ -L "$entry" ]]; then
    cp -P "$entry" "/dev/$name"
  elif [[ -d "$entry" ]]; then
    mkdir "/dev/$name"
    mount --rbind "$entry" "/dev/$name" || fail "cannot bind /dev/$name"
  else
    : >"/dev/$name"
    mount --bind "$entry" "/dev/$name" || fail "cannot bind /dev/$name"
  fi
done
for name in nvidiactl nvidia0 nvidia-modeset; do
  [[ -e "/dev/$name" ]] && continue
  : >"/dev/$name"
  mount --bind "$machine/null" "/dev/$name" || fail "cannot bind /dev/null over /dev/$name"
done
umount --lazy "$machine" && rmdir "$machine"
exec "$@"
