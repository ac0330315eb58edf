#!/usr/bin/env bash
# scripts/run end to end with every outside tool replaced by a fake that logs its call: run from a
# copy of the scripts, so the "program" it starts is a fake as well. Nothing is installed or built.
#   - Without a display it installs xvfb and xauth as root (or, not as root, names the install
#     line and stops) and runs itself again under xvfb-run, before any build.
#   - With a display (the fake xvfb-run gives one) it builds only the program's target, with one
#     job per core or VQ_JOBS, and starts the program against the emulated board.
set -uo pipefail
root="$1"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
repo="$tmp/repo"
bin="$tmp/bin"
log="$tmp/log"
mkdir -p "$repo/scripts" "$repo/build" "$bin"
cp "$root/scripts/run" "$root/scripts/deps.sh" "$repo/scripts/"

tool() {  # tool <name> <body>: a fake tool that runs <body>
  printf '#!/usr/bin/env bash\n%s\n' "$2" > "$bin/$1"
  chmod +x "$bin/$1"
}
fake() {  # fake <name> <body>: a fake tool that logs its name and arguments, then runs <body>
  tool "$1" "echo \"$1 \$*\" >> \"$log\"
$2"
}
fake cmake 'exit 0'
fake apt-get 'exit 0'
tool nproc 'echo 3'
tool id 'echo "${FAKE_UID:-0}"'
# Installed, unless named in FAKE_MISSING.
tool dpkg-query 'for p in ${FAKE_MISSING:-}; do [ "$p" = "${@: -1}" ] && exit 1; done; echo "install ok installed"'
# Runs the command after its options with a display.
fake xvfb-run 'while [ $# -gt 0 ] && [ "$1" != scripts/run ]; do shift; done; DISPLAY=:99 exec "$@"'
printf '#!/usr/bin/env bash\necho "program $* LD_LIBRARY_PATH=$LD_LIBRARY_PATH" >> "%s"\n' "$log" > "$repo/build/vq2640-devkit"
chmod +x "$repo/build/vq2640-devkit"

failures=0
# check <what> <expected exit: 0 or 1 (non-zero)> <expected log> [env...]: runs scripts/run with
# the argument "-x" and the given environment, without a display.
check() {
  local what="$1" status="$2" expected="$3"
  shift 3
  : > "$log"
  local output got
  output=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u VQ_JOBS -u VQ_RUN_UNDER_XVFB "$@" \
    PATH="$bin:$PATH" bash "$repo/scripts/run" -x 2>&1)
  got=$?
  [ "$got" -ne 0 ] && got=1
  if [ "$got" != "$status" ] || [ "$(cat "$log")" != "$expected" ]; then
    echo "$what: expected exit $status and the calls" >&2
    printf '%s\n' "$expected" >&2
    echo "got exit $got and the calls" >&2
    cat "$log" >&2
    printf 'output:\n%s\n' "$output" >&2
    failures=1
  fi
  if [ "$what" = "not root" ] && ! grep -qF "sudo apt-get install xvfb xauth" <<<"$output"; then
    echo "$what: the install line is missing from the output:" >&2
    printf '%s\n' "$output" >&2
    failures=1
  fi
}

build="cmake -S . -B build -G Ninja
cmake --build build -j 3 --target vq_program_files
program -x LD_LIBRARY_PATH=$repo/build/emulated"
xvfb='xvfb-run -a -s -screen 0 1366x768x24 scripts/run -x'

check "root, xvfb and xauth missing" 0 "apt-get update -qq
apt-get install -y -qq --no-install-recommends xvfb xauth
$xvfb
$build" FAKE_MISSING="xvfb xauth"
check "xauth missing" 0 "apt-get update -qq
apt-get install -y -qq --no-install-recommends xauth
$xvfb
$build" FAKE_MISSING=xauth
check "xvfb and xauth there" 0 "$xvfb
$build"
check "not root" 1 "" FAKE_MISSING="xvfb xauth" FAKE_UID=1000
check "a display" 0 "$build" DISPLAY=:5
check "VQ_JOBS" 0 "${build/-j 3/-j 2}" DISPLAY=:5 VQ_JOBS=2
check "VQ_JOBS not a number" 1 "" DISPLAY=:5 VQ_JOBS=0
exit "$failures"
