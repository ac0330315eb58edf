# Sourced by scripts/test and scripts/run: installs the Debian packages the build needs when any
# is missing (as root through apt-get; otherwise it names them and stops), and gives the build's
# job count. clang's sanitizer and libFuzzer runtimes (libclang-rt-dev) are only recommended by
# clang, so they are listed too. The install tests make the Debian package (dpkg-shlibdeps from
# dpkg-dev, and file, which CPack runs to find its programs) and validate the desktop entry
# (desktop-file-utils) and check the package with lintian.
VQ_PACKAGES="cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev libgl-dev libusb-1.0-0-dev fonts-wqy-zenhei umockdev libumockdev-dev clang
  libclang-rt-dev dpkg-dev file desktop-file-utils lintian"

# Installs the named packages that are missing (without the ones they only recommend); not as
# root, it prints the line that installs them and exits.
vq_install_packages() {
  local missing=()
  local pkg
  for pkg in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$pkg")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "These packages are missing: ${missing[*]}" >&2
    echo "Install them (sudo apt-get install ${missing[*]}) and run this again." >&2
    exit 1
  fi
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

vq_install_dependencies() {
  # shellcheck disable=SC2086
  vq_install_packages $VQ_PACKAGES
}

# The build's job count: VQ_JOBS when set (a whole number from 1), otherwise one per core.
vq_jobs() {
  local jobs="${VQ_JOBS:-$(nproc)}"
  if ! [[ "$jobs" =~ ^[1-9][0-9]*$ ]]; then
    echo "VQ_JOBS must be a whole number from 1, not '$jobs'" >&2
    exit 1
  fi
  echo "$jobs"
}
