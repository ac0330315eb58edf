#!/usr/bin/env bash
# The program as a user gets it, checked from outside the build tree:
#   install: `cmake --install --strip` into a temporary prefix, then build/uninstall.cmake;
#   package: `cpack -G DEB`, its control fields and lintian's verdict, and the package unpacked
#            into a temporary folder; without a maintainer that mail can reach, cpack refuses;
#   without-libusb: the sources configured with VQ_WITH_LIBUSB=OFF install and package nothing;
#   maintainer-default: a first configure takes the package's maintainer from DEBFULLNAME and
#            DEBEMAIL, as Debian's packaging tools do.
# Either way the tree holds exactly the program in its own folder with bin/ linking to it, the
# real boards' USB library (the one over libusb) and Obd2DeFault.DAT beside it, all stripped, the
# udev rule, a desktop entry that validates and the manual page; the package adds its copyright
# and changelog. No test, benchmark or emulated board. The program, started through bin/ on PATH,
# headless and without LD_LIBRARY_PATH, loads that library from its own folder and shows its frame
# window; it is then ended.
# Usage: installed_program.sh install <cmake> | package <cpack>, then
#        <build dir> <bindir> <program dir> <datadir> <mandir> (the last four relative to the prefix)
#        installed_program.sh without-libusb | maintainer-default <cmake> <source dir>
set -uo pipefail
mode="$1" tool="$2"
repo=$(cd "$(dirname "$0")/../.." && pwd)
tmp=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$tmp"' EXIT
failures=0
fail() {
  echo "$*" >&2
  failures=1
}

if [ "$mode" = without-libusb ]; then
  source="$3"
  # Configured only: nothing needs building for the install to show what it would do.
  "$tool" -S "$source" -B "$tmp/build" -DVQ_WITH_LIBUSB=OFF -DVQ_WITH_BENCH=OFF >"$tmp/configure" 2>&1 ||
    { cat "$tmp/configure" >&2; exit 1; }
  grep -q 'Install and Debian package left out: VQ_WITH_LIBUSB is OFF' "$tmp/configure" ||
    fail "without-libusb: the configure does not say that the install and the package are left out"
  if "$tool" --install "$tmp/build" --prefix "$tmp/prefix" >"$tmp/install" 2>&1; then
    fail "without-libusb: cmake --install succeeded"
  fi
  grep -q 'Nothing to install: VQ_WITH_LIBUSB is OFF' "$tmp/install" ||
    { fail "without-libusb: cmake --install did not refuse with its reason:"; cat "$tmp/install" >&2; }
  if [ -e "$tmp/prefix" ] && [ -n "$(find "$tmp/prefix" ! -type d)" ]; then
    fail "without-libusb: cmake --install put files in place: $(find "$tmp/prefix" ! -type d)"
  fi
  [ ! -e "$tmp/build/CPackConfig.cmake" ] || fail "without-libusb: cpack can still make a package"
  exit "$failures"
fi

if [ "$mode" = maintainer-default ]; then
  source="$3"
  # maintainer_configured <build>: the maintainer the configure gave cpack.
  maintainer_configured() {
    sed -n 's/^set(CPACK_DEBIAN_PACKAGE_MAINTAINER "\(.*\)")$/\1/p' "$1/CPackConfig.cmake"
  }
  DEBFULLNAME="Pat Packager" DEBEMAIL=pat@vq2640-devkit.test \
    "$tool" -S "$source" -B "$tmp/named" -DVQ_WITH_BENCH=OFF >"$tmp/configure" 2>&1 ||
    { cat "$tmp/configure" >&2; exit 1; }
  got=$(maintainer_configured "$tmp/named")
  [ "$got" = "Pat Packager <pat@vq2640-devkit.test>" ] ||
    fail "maintainer-default: DEBFULLNAME and DEBEMAIL gave the maintainer '$got'"
  grep -q 'Debian package maintainer: Pat Packager <pat@vq2640-devkit.test>' "$tmp/configure" ||
    fail "maintainer-default: the configure does not name the maintainer"
  env -u DEBFULLNAME -u DEBEMAIL "$tool" -S "$source" -B "$tmp/unnamed" -DVQ_WITH_BENCH=OFF \
    >"$tmp/configure" 2>&1 || { cat "$tmp/configure" >&2; exit 1; }
  got=$(maintainer_configured "$tmp/unnamed")
  [ -z "$got" ] || fail "maintainer-default: without DEBEMAIL the maintainer is '$got', not unset"
  grep -q 'Debian package: no maintainer is set.*VQ_PACKAGE_MAINTAINER' "$tmp/configure" ||
    fail "maintainer-default: the configure does not say that the package needs a maintainer"
  exit "$failures"
fi

build="$3" bindir="$4" programdir="$5" datadir="$6" mandir="$7"
installed=("$bindir/vq2640-devkit" "$programdir/vq2640-devkit" "$programdir/libmpusbapi.so"
  "$programdir/Obd2DeFault.DAT" lib/udev/rules.d/60-vq2640.rules
  "$datadir/applications/vq2640-devkit.desktop" "$mandir/man1/vq2640-devkit.1.gz")
docs=("$datadir/doc/vq2640-devkit/changelog.gz" "$datadir/doc/vq2640-devkit/copyright")

# check_tree <root> <file>...: the files and links under <root> are exactly the ones given, each
# as it should be.
check_tree() {
  local root="$1" expected got
  shift
  expected=$(printf '%s\n' "$@" | sort)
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
  local elf
  for elf in "$root/$programdir/vq2640-devkit" "$root/$programdir/libmpusbapi.so"; do
    if readelf -S "$elf" 2>/dev/null | grep -qE '\.(debug_[a-z]+|symtab)( |$)'; then
      fail "$mode: ${elf#"$root"/} is not stripped"
    fi
  done
  cmp -s "$root/$programdir/Obd2DeFault.DAT" "$build/Obd2DeFault.DAT" ||
    fail "$mode: $programdir/Obd2DeFault.DAT is not the one the build made"
  cmp -s "$root/lib/udev/rules.d/60-vq2640.rules" "$repo/usb/libusb/60-vq2640.rules" ||
    fail "$mode: lib/udev/rules.d/60-vq2640.rules is not the project's rule"
  local entry="$root/$datadir/applications/vq2640-devkit.desktop" output
  if ! output=$(desktop-file-validate "$entry" 2>&1) || [ -n "$output" ]; then
    fail "$mode: the desktop entry does not validate: $output"
  fi
  local key
  for key in 'Exec=vq2640-devkit' 'GenericName=.+' 'Keywords=.+;'; do
    grep -qxE "$key" "$entry" || fail "$mode: the desktop entry has no line $key"
  done
  cmp -s <(zcat "$root/$mandir/man1/vq2640-devkit.1.gz" 2>/dev/null) "$repo/packaging/vq2640-devkit.1" ||
    fail "$mode: $mandir/man1/vq2640-devkit.1.gz is not the project's manual page"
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

# make_package <folder> [<maintainer>]: cpack into <folder>, with the build's maintainer or the
# one given (as a packager sets it); its output goes to <folder>.log.
make_package() {
  local out="$1"
  shift
  local args=(--config "$build/CPackConfig.cmake" -G DEB -B "$out")
  [ $# -gt 0 ] && args+=(-D "CPACK_DEBIAN_PACKAGE_MAINTAINER=$1")
  "$tool" "${args[@]}" >"$out.log" 2>&1
}

case "$mode" in
  install)
    # The prefix's own folders, and a file of another program in a folder the install shares:
    # the uninstall leaves all of them.
    prefix="$tmp/prefix"
    mkdir -p "$prefix/bin" "$prefix/lib" "$prefix/share/man" "$prefix/share/applications"
    touch "$prefix/share/applications/other.desktop"
    before=$(cd "$prefix" && find . | sort)
    "$tool" --install "$build" --strip --prefix "$prefix" >"$tmp/log" 2>&1 || { cat "$tmp/log" >&2; exit 1; }
    check_tree "$prefix" "${installed[@]}" share/applications/other.desktop
    check_runs "$prefix"
    "$tool" -D PREFIX="$prefix" -P "$build/uninstall.cmake" >"$tmp/log" 2>&1 ||
      { fail "install: build/uninstall.cmake failed:"; cat "$tmp/log" >&2; }
    ! grep -qi 'warning' "$tmp/log" || { fail "install: build/uninstall.cmake warns:"; cat "$tmp/log" >&2; }
    after=$(cd "$prefix" && find . | sort)
    if [ "$after" != "$before" ]; then
      fail "install: the uninstall did not leave the prefix as it was (< before, > after):"
      diff <(echo "$before") <(echo "$after") >&2
    fi
    ;;
  package)
    # A packager's maintainer, on a host name kept for tests.
    maintainer="Pat Packager <pat@vq2640-devkit.test>"
    for refused in "" "Pat Packager <pat@localhost>" "Pat Packager <pat@build-box>" "pat@example.org"; do
      if make_package "$tmp/refused" "$refused"; then
        fail "package: made with the maintainer '$refused'"
      elif ! grep -q 'The Debian package needs a maintainer.*' "$tmp/refused.log" ||
           ! grep -q 'VQ_PACKAGE_MAINTAINER' "$tmp/refused.log"; then
        fail "package: refused the maintainer '$refused' without saying how to set one:"
        cat "$tmp/refused.log" >&2
      fi
    done
    make_package "$tmp/out" "$maintainer" || { cat "$tmp/out.log" >&2; exit 1; }
    debs=("$tmp"/out/*.deb)
    [ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "package: not one .deb made" >&2; exit 1; }
    deb="${debs[0]}"
    [ "$(dpkg-deb -f "$deb" Package)" = vq2640-devkit ] || fail "package: not named vq2640-devkit"
    [ "$(dpkg-deb -f "$deb" Maintainer)" = "$maintainer" ] || fail "package: Maintainer is not $maintainer"
    depends=$(dpkg-deb -f "$deb" Depends)
    for needed in libqt6widgets6 libusb-1.0-0; do
      grep -qE "(^|, )$needed[a-z0-9]*( |,|$)" <<<"$depends" || fail "package: Depends lacks $needed: $depends"
    done
    recommends=$(dpkg-deb -f "$deb" Recommends)
    [ "$recommends" = "fonts-wqy-zenhei | fonts-noto-cjk" ] ||
      fail "package: Recommends is not a CJK font: '$recommends'"
    dpkg-deb -e "$deb" "$tmp/control"
    for script in preinst postinst prerm postrm; do
      [ ! -e "$tmp/control/$script" ] || fail "package: has a $script: $(cat "$tmp/control/$script")"
    done
    # lintian's errors and warnings (tags of the kinds info, pedantic and experimental are advice).
    if ! lintian --fail-on error,warning --tag-display-limit 0 "$deb" >"$tmp/lintian" 2>&1; then
      fail "package: lintian finds errors or warnings:"
      grep -v 'running with root privileges' "$tmp/lintian" >&2
    fi
    dpkg-deb -x "$deb" "$tmp/root"
    check_tree "$tmp/root/usr" "${installed[@]}" "${docs[@]}"
    root="$tmp/root/usr"
    # The changelog's newest entry is this version, signed by the maintainer.
    changelog=$(zcat "$root/${docs[0]}" 2>/dev/null)
    head -n 1 <<<"$changelog" | grep -qF "vq2640-devkit ($(dpkg-deb -f "$deb" Version)) " ||
      fail "package: the changelog's first entry is not this version: $(head -n 1 <<<"$changelog")"
    grep -qF -- " -- $maintainer  " <<<"$changelog" || fail "package: the changelog is not signed by $maintainer"
    cmp -s "$root/${docs[1]}" "$repo/packaging/copyright" || fail "package: the copyright file is not the project's"
    check_runs "$root"
    ;;
  *)
    echo "usage: $0 install <cmake> | package <cpack>, <build dir> <bindir> <program dir> <datadir> <mandir>" >&2
    echo "       $0 without-libusb | maintainer-default <cmake> <source dir>" >&2
    exit 2
    ;;
esac
exit "$failures"
