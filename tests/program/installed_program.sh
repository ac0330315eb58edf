#!/usr/bin/env bash
# The program as a user gets it, checked from outside the build tree:
#   install: `cmake --install` into a temporary prefix;
#   package: `cpack -G DEB`, its control fields, and the package unpacked into a temporary folder.
# Either way the tree holds exactly the program in its own folder with bin/ linking to it, the
# real boards' USB library (the one over libusb) and Obd2DeFault.DAT beside it, the udev rule and a
# desktop entry that validates: no test, benchmark or emulated board. The program, started through
# bin/ on PATH, headless and without LD_LIBRARY_PATH, loads that library from its own folder and
# shows its frame window; it is then ended.
# Usage: installed_program.sh install <cmake> | package <cpack>, then
#        <build dir> <bindir> <program dir> <datadir> (the last three relative to the prefix)
set -uo pipefail
mode="$1" tool="$2" build="$3" bindir="$4" programdir="$5" datadir="$6"
repo=$(cd "$(dirname "$0")/../.." && pwd)
tmp=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$tmp"' EXIT
failures=0
fail() {
  echo "$*" >&2
  failures=1
}

# check_tree <root>: the files and links under <root> are exactly the installed set, each as it
# should be.
check_tree() {
  local root="$1" expected got
  expected=$(printf '%s\n' "$bindir/vq2640-devkit" "$programdir/vq2640-devkit" \
    "$programdir/libmpusbapi.so" "$programdir/Obd2DeFault.DAT" \
    lib/udev/rules.d/60-vq2640.rules "$datadir/applications/vq2640-devkit.desktop" | sort)
  got=$(cd "$root" && find . -type f -o -type l | sed 's|^\./||' | sort)
  if [ "$got" != "$expected" ]; then
    fail "$mode: installed files differ from the expected ones (< expected, > installed):"
    diff <(echo "$expected") <(echo "$got") >&2
  fi
  local link="$root/$bindir/vq2640-devkit"
  if [ ! -L "$link" ] || [[ "$(readlink "$link")" = /* ]] ||
     [ "$(readlink -f "$link")" != "$(readlink -f "$root/$programdir/vq2640-devkit")" ]; then
    fail "$mode: $bindir/vq2640-devkit is not a relative symlink to $programdir/vq2640-devkit"
  fi
  # The emulated board's library has the same name; the real boards' one needs libusb-1.0.
  if ! readelf -d "$root/$programdir/libmpusbapi.so" 2>/dev/null | grep -q 'NEEDED.*libusb-1\.0'; then
    fail "$mode: $programdir/libmpusbapi.so is not the USB library over libusb-1.0"
  fi
  cmp -s "$root/$programdir/Obd2DeFault.DAT" "$build/Obd2DeFault.DAT" ||
    fail "$mode: $programdir/Obd2DeFault.DAT is not the one the build made"
  cmp -s "$root/lib/udev/rules.d/60-vq2640.rules" "$repo/usb/libusb/60-vq2640.rules" ||
    fail "$mode: lib/udev/rules.d/60-vq2640.rules is not the project's rule"
  local entry="$root/$datadir/applications/vq2640-devkit.desktop" output
  if ! output=$(desktop-file-validate "$entry" 2>&1) || [ -n "$output" ]; then
    fail "$mode: the desktop entry does not validate: $output"
  fi
  grep -qx 'Exec=vq2640-devkit' "$entry" || fail "$mode: the desktop entry does not run vq2640-devkit"
}

# check_runs <root>: started as above, within 30 s the program maps the USB library from its own
# folder and flushes its frame window, and it prints no loading error. The window is seen in Qt's
# painting log on standard error, in Qt's default message form whatever the caller's environment
# sets (a message pattern, or logging to the journal).
check_runs() {
  local root out library
  root=$(readlink -f "$1")
  out="$tmp/output-$mode"
  library="$root/$programdir/libmpusbapi.so"
  cd "$tmp" || return
  env -u LD_LIBRARY_PATH -u QT_MESSAGE_PATTERN -u QT_LOGGING_CONF PATH="$root/$bindir:/usr/bin:/bin" \
    QT_QPA_PLATFORM=offscreen QT_FORCE_STDERR_LOGGING=1 QT_LOGGING_RULES=qt.widgets.painting=true \
    vq2640-devkit >"$out" 2>&1 &
  pid=$!
  local loaded=0 shown=0 tries
  for ((tries = 0; tries < 150; tries++)); do
    grep -qF "$library" "/proc/$pid/maps" 2>/dev/null && loaded=1
    grep -q '^qt.widgets.painting: Flushing .* of vq::CMainFrame(' "$out" && shown=1
    if [ "$loaded$shown" = 11 ] || grep -q 'Error loading' "$out" || ! kill -0 "$pid" 2>/dev/null; then
      break
    fi
    sleep 0.2
  done
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  pid=
  if [ "$loaded" != 1 ] || [ "$shown" != 1 ] || grep -q 'Error loading' "$out"; then
    fail "$mode: the program did not load $library (loaded=$loaded) and show its frame (shown=$shown); its output without painting lines:"
    grep -v '^qt.widgets.painting' "$out" >&2
  fi
}

case "$mode" in
  install)
    "$tool" --install "$build" --prefix "$tmp/prefix" >"$tmp/log" 2>&1 || { cat "$tmp/log" >&2; exit 1; }
    check_tree "$tmp/prefix"
    check_runs "$tmp/prefix"
    ;;
  package)
    "$tool" --config "$build/CPackConfig.cmake" -G DEB -B "$tmp/out" >"$tmp/log" 2>&1 ||
      { cat "$tmp/log" >&2; exit 1; }
    debs=("$tmp"/out/*.deb)
    [ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "package: not one .deb made" >&2; exit 1; }
    [ "$(dpkg-deb -f "${debs[0]}" Package)" = vq2640-devkit ] || fail "package: not named vq2640-devkit"
    depends=$(dpkg-deb -f "${debs[0]}" Depends)
    for needed in libqt6widgets6 libusb-1.0-0; do
      grep -qE "(^|, )$needed[a-z0-9]*( |,|$)" <<<"$depends" || fail "package: Depends lacks $needed: $depends"
    done
    dpkg-deb -x "${debs[0]}" "$tmp/root"
    check_tree "$tmp/root/usr"
    check_runs "$tmp/root/usr"
    ;;
  *)
    echo "usage: $0 install <cmake> | package <cpack>, <build dir> <bindir> <program dir> <datadir>" >&2
    exit 2
    ;;
esac
exit "$failures"
