#!/usr/bin/env bash
# The packages scripts/deps.sh installs (apt-get --no-install-recommends) bring every runtime file
# the test command uses: the sanitizer and libFuzzer runtimes of the compilers, umockdev's wrapper
# and preload library, and the tools the install tests run. Each such file found on this machine
# must belong to a package that the listed packages pull in through their dependencies alone (a
# package that is only recommended is missing on a clean machine). Exits 77 (skipped) without
# apt-cache and dpkg.
set -uo pipefail
root="$1"
command -v apt-cache >/dev/null && command -v dpkg-query >/dev/null || exit 77
. "$root/scripts/deps.sh"

# shellcheck disable=SC2086
closure=$(apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts --no-breaks \
  --no-replaces --no-enhances $VQ_PACKAGES 2>/dev/null | grep -v '^ ' | sort -u)

files=()
for lib in libasan.so libtsan.so libubsan.so; do
  files+=("$(readlink -f "$(g++ -print-file-name=$lib 2>/dev/null)")")
done
if command -v clang++ >/dev/null; then
  dir=$(clang++ -print-runtime-dir 2>/dev/null)
  for lib in fuzzer asan ubsan_standalone; do files+=("$dir/libclang_rt.$lib-$(uname -m).a"); done
fi
files+=("$(command -v umockdev-wrapper)")
for dir in /usr/lib/*-linux-gnu /usr/lib; do
  [ -e "$dir/libumockdev-preload.so.0" ] && files+=("$(readlink -f "$dir/libumockdev-preload.so.0")")
done
for tool in dpkg-shlibdeps file desktop-file-validate readelf lintian; do
  files+=("$(command -v "$tool")")
done

missing=0
checked=0
for file in "${files[@]}"; do
  [ -n "$file" ] && [ -e "$file" ] || continue
  package=$(dpkg-query -S "$file" 2>/dev/null | head -n 1 | cut -d: -f1)
  [ -n "$package" ] || continue
  checked=$((checked + 1))
  if ! grep -qxF "$package" <<<"$closure"; then
    echo "$file comes from $package, which the packages of scripts/deps.sh do not pull in" >&2
    missing=1
  fi
done
[ "$checked" -gt 0 ] || exit 77
exit "$missing"
