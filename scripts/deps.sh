# Sourced by scripts/test and scripts/run: installs the Debian packages the build needs when any
# is missing (as root through apt-get; otherwise it names them and stops). clang's sanitizer and
# libFuzzer runtimes (libclang-rt-dev) are only recommended by clang, so they are listed too.
VQ_PACKAGES="cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev libgl-dev libusb-1.0-0-dev fonts-wqy-zenhei umockdev libumockdev-dev clang
  libclang-rt-dev"

vq_install_dependencies() {
  local missing=()
  local pkg
  for pkg in $VQ_PACKAGES; do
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
