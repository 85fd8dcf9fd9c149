#!/usr/bin/env bash
# The .deb in a minimal Debian 12 system of its own: with its declared dependencies alone the
# window starts under X, and with its recommendations added also natively in a Wayland session.
# The X server (Xvfb) and the compositor (sway, headless) run outside the chroot, so that the
# chroot holds nothing but the package, what it declares and apt; the program runs in it as an
# unprivileged user. Needs root, mmdebstrap and Debian's package archive, as apt-get does.
# Usage: tests/packaging/ChrootCheck.sh [BUILD-DIR]   (default build/release, a release build)
set -euo pipefail
build=$(realpath "${1:-build/release}")
for tool in mmdebstrap cpack dpkg-deb Xvfb xdotool sway swaymsg setpriv python3; do
  command -v "$tool" > /dev/null || { echo "$tool not found" >&2; exit 1; }
done
[ "$(id -u)" -eq 0 ] || { echo "run as root: it builds a chroot" >&2; exit 1; }

work=$(mktemp -d /var/tmp/bincoder-chroot.XXXXXX)
# The user's compositor keeps its sockets in the chroot's runtime folder, through this one.
chmod 0755 "$work"
root=$work/root
uid=4242
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2> /dev/null || true; done
  wait 2> /dev/null || true
  for mounted in dev/shm dev/pts dev proc sys; do
    mountpoint -q "$root/$mounted" && umount -l "$root/$mounted"
  done
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
step() { echo "== $*"; }

step "the package"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/deb" > "$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; exit 1; }
deb=$(echo "$work"/deb/*.deb)
dpkg-deb --field "$deb" Package Version Depends Recommends

step "a minimal Debian 12 with the package and its dependencies, no recommendations"
# The archive that this machine's apt uses.
sources=(/etc/apt/sources.list.d/*.sources)
mmdebstrap --mode=root --variant=apt --aptopt='APT::Install-Recommends "false"' \
  --customize-hook="copy-in $deb /tmp" \
  --customize-hook="chroot \"\$1\" apt-get install -y -q /tmp/$(basename "$deb")" \
  --customize-hook="chroot \"\$1\" useradd --create-home --uid $uid tester" \
  bookworm "$root" "${sources[0]}" > "$work/mmdebstrap.log" 2>&1 ||
  { tail -40 "$work/mmdebstrap.log" >&2; exit 1; }
cp /etc/resolv.conf "$root/etc/resolv.conf"
mount -t proc proc "$root/proc"
mount --rbind /sys "$root/sys"
mount --rbind /dev "$root/dev"
runtime=/run/user/$uid
install -d -m 0700 -o $uid -g $uid "$root$runtime"
echo "packages in the chroot: $(chroot "$root" dpkg-query -W | wc -l)"

# Runs the program in the chroot as the user, with Environment (NAME=VALUE...) only; its
# output goes to $work/program.log.
start_program() {
  chroot --userspec=$uid:$uid "$root" /usr/bin/env -i HOME=/home/tester LANG=C.UTF-8 \
    XDG_RUNTIME_DIR=$runtime "$@" /usr/bin/bincoder > "$work/program.log" 2>&1 &
  program=$!
  pids+=("$program")
}
stop_program() {
  kill -0 "$program" 2> /dev/null || { cat "$work/program.log" >&2; fail "the program ended by itself"; }
  kill "$program"
  wait "$program" 2> /dev/null || true
  if [ -s "$work/program.log" ]; then
    cat "$work/program.log" >&2
    fail "the program wrote warnings"
  fi
}

check_x() {
  step "under X ($1)"
  Xvfb :73 -screen 0 1024x768x24 -nolisten tcp > "$work/xvfb.log" 2>&1 &
  local xvfb=$!
  pids+=("$xvfb")
  for _ in $(seq 100); do xdpyinfo -display :73 > /dev/null 2>&1 && break; sleep 0.1; done
  # No X socket file in the chroot: the program reaches the server by its abstract socket.
  start_program DISPLAY=:73
  DISPLAY=:73 timeout 30 xdotool search --sync --onlyvisible --class bincoder > /dev/null ||
    { cat "$work/program.log" >&2; fail "no window under X"; }
  stop_program
  kill "$xvfb"
  wait "$xvfb" 2> /dev/null || true
}

check_x "dependencies only"

step "the package's recommendations added"
recommends=$(dpkg-deb --field "$deb" Recommends | tr ',' '\n' | sed 's/|.*//; s/ //g')
# mmdebstrap leaves no package lists behind.
# shellcheck disable=SC2086
{ chroot "$root" apt-get update -q && chroot "$root" apt-get install -y -q --no-install-recommends $recommends; } > "$work/apt.log" 2>&1 ||
  { cat "$work/apt.log" >&2; fail "the recommendations do not install"; }
echo "installed: ${recommends//$'\n'/ }; packages now: $(chroot "$root" dpkg-query -W | wc -l)"

check_x "with recommendations"

step "in a Wayland session (sway, headless), no X server"
home=$work/home
install -d -o $uid -g $uid "$home"
printf 'xwayland disable\noutput * resolution 1024x768\n' > "$work/sway.config"
# The compositor's sockets in the user's runtime folder inside the chroot, where the program
# looks for them.
setpriv --reuid=$uid --regid=$uid --clear-groups env -i HOME="$home" XDG_RUNTIME_DIR="$root$runtime" \
  WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 PATH=/usr/bin:/bin \
  sway --config "$work/sway.config" > "$work/sway.log" 2>&1 &
pids+=("$!")
socket='' swaysock=''
for _ in $(seq 100); do
  for candidate in "$root$runtime"/wayland-* "$root$runtime"/sway-ipc.*; do
    [ -S "$candidate" ] || continue
    case $candidate in
      */wayland-*) socket=${candidate##*/} ;;
      *) swaysock=$candidate ;;
    esac
  done
  [ -n "$socket" ] && [ -n "$swaysock" ] && break
  sleep 0.1
done
[ -n "$socket" ] || { cat "$work/sway.log" >&2; fail "sway did not start"; }
start_program WAYLAND_DISPLAY="$socket" XDG_SESSION_TYPE=wayland
tree() { setpriv --reuid=$uid --regid=$uid --clear-groups swaymsg -s "$swaysock" -t get_tree -r; }
shell=
for _ in $(seq 300); do
  shell=$(tree | python3 -c '
import json, sys
def walk(node):
    if node.get("app_id") == "org.example.Bincoder":
        print(node.get("shell"), node.get("name"))
    for child in node.get("nodes", []) + node.get("floating_nodes", []):
        walk(child)
walk(json.load(sys.stdin))')
  [ -n "$shell" ] && break
  sleep 0.1
done
[ -n "$shell" ] || { cat "$work/program.log" >&2; fail "no window in the Wayland session"; }
echo "window in the Wayland session: $shell"
[[ $shell == xdg_shell* ]] || fail "the window is not a native Wayland one"
stop_program

step "passed"
