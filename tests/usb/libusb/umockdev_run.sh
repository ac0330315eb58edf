#!/bin/sh
# Runs a test program in umockdev's emulated kernel: through umockdev-wrapper, which preloads
# libumockdev-preload. A sanitizer runtime that the program links must come first among the
# preloaded libraries, so for a sanitizer build the preload list is set here with it in front, and
# ThreadSanitizer is told to leave alone the races inside the uninstrumented umockdev, GLib and
# libudev (every report with a frame of the library under test or of the tests still counts).
program="$1"
runtimes=$(ldd "$program" 2>/dev/null | awk '/lib(asan|tsan|ubsan)\.so/ { printf "%s:", $3 }')
if [ -z "$runtimes" ]; then
  exec umockdev-wrapper "$@"
fi
here=$(dirname "$0")
case "$runtimes" in
  *libtsan*) TSAN_OPTIONS="${TSAN_OPTIONS:+$TSAN_OPTIONS }suppressions=$here/tsan_umockdev.supp"
             export TSAN_OPTIONS ;;
esac
exec env LD_PRELOAD="${runtimes}libumockdev-preload.so.0${LD_PRELOAD:+:$LD_PRELOAD}" "$@"
