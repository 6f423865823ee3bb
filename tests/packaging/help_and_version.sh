#!/usr/bin/env bash
# --version and --help of every program: one version, exit 0, printed without
# a display and without a file left in the current or the home folder. Usage
# errors of the simulator exit 2.
# Usage: help_and_version.sh VERSION QUORT61 QUORT61_SIM [QUORT61_TOOL]
set -uo pipefail
version=$1 cli=$2 sim=$3 tool=${4:-}
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

work=$(mktemp -d /tmp/quort61-help.XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir "$work/cwd" "$work/home"

# Runs a program in the empty folder, without a display, and checks its
# exit status, that its stdout holds TEXT, and that no file appeared.
check() {
  local expected=$1 text=$2
  shift 2
  local out status
  out=$(cd "$work/cwd" && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM \
    HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" timeout 20 "$@" 2>"$work/err")
  status=$?
  [ "$status" -eq "$expected" ] || fail "$* exited $status, not $expected: $(cat "$work/err")"
  [ -z "$text" ] || grep -qF -- "$text" <<<"$out" || fail "$*: no \"$text\" in: $out"
  local left
  left=$(find "$work/cwd" "$work/home" -mindepth 1)
  [ -z "$left" ] || fail "$* left files: $left"
  rm -rf "${work:?}/cwd/"* "${work:?}/home/"* "${work:?}/home/".[!.]* 2>/dev/null
}

check 0 "quort61 $version" "$cli" --version
check 0 "Usage: quort61" "$cli" --help
check 0 "quort61-sim $version" "$sim" --version
check 0 "--link" "$sim" --help
if [ -n "$tool" ]; then
  check 0 "quort61-tool $version" "$tool" --version
  check 0 "Usage: quort61-tool" "$tool" --help
  check 0 "QUORT61_COMn" "$tool" -h
fi

# Every usage error of the simulator is 2, whichever CLI11 error it is.
for args in "" "--link" "--bogus" "extra --link x" "--link x --pin 70000" \
  "--link x --parity 9" "--link x --drop-rate 2" "--link x --disagree 9"; do
  # shellcheck disable=SC2086
  check 2 "" "$sim" $args
done

exit $((failures > 0))
