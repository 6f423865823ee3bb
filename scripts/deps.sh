#!/usr/bin/env bash
# The Debian 12 packages the project needs, in two lists: what building and
# running the tool and the simulator needs (scripts/run), and what the tests,
# the benchmarks, the Windows build and the package checks add (scripts/test).
# Sourced by scripts/test, scripts/run and scripts/wine-run.
QUORT61_RUN_PACKAGES=(cmake ninja-build g++ qt6-base-dev qt6-svg-dev libcli11-dev
  nlohmann-json3-dev fonts-liberation2)
QUORT61_TEST_PACKAGES=(libgtest-dev libgmock-dev libbenchmark-dev socat xvfb xauth xdotool
  imagemagick mbpoll g++-mingw-w64-x86-64-posix wine64 appstream desktop-file-utils dpkg-dev
  man-db sigrok-cli poppler-utils)
# The Windows build under wine (scripts/wine-run).
QUORT61_WINE_PACKAGES=(g++-mingw-w64-x86-64-posix wine64)

# The packages of the arguments that are not installed, one a line.
quort61_missing_packages() {
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || echo "$p"
  done
}

# Installs the packages of the arguments that are missing (as root), or
# prints the line to run.
quort61_install_deps() {
  local missing
  mapfile -t missing < <(quort61_missing_packages "$@")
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
