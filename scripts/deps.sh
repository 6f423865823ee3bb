#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the tests and the tool need.
# Sourced by scripts/test and scripts/run.
QUORT61_PACKAGES=(qt6-base-dev qt6-svg-dev libgtest-dev libgmock-dev libbenchmark-dev
  cmake ninja-build g++ socat xvfb xauth xdotool imagemagick fonts-liberation2
  libcli11-dev nlohmann-json3-dev mbpoll g++-mingw-w64-x86-64-posix wine64
  sigrok-cli poppler-utils)

quort61_install_deps() {
  local missing=()
  local p
  for p in "${QUORT61_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing packages. Run as root:" >&2
    echo "  apt-get update && apt-get install -y --no-install-recommends ${missing[*]}" >&2
    return 1
  fi
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq || return 1
  apt-get install -y -qq --no-install-recommends "${missing[@]}" || return 1
}
