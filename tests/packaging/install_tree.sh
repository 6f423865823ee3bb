#!/usr/bin/env bash
# Installs a build into a fresh prefix and checks what a distribution
# expects: exactly these files, the desktop entry and the AppStream metadata
# accepted by their validators, manual pages that render without warnings and
# name every command, option and environment variable the programs' help
# names.
# Usage: install_tree.sh BUILD_DIR GUI(ON|OFF)
set -uo pipefail
build=$1 gui=$2
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

prefix=$(mktemp -d /tmp/quort61-install.XXXXXX)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null || { echo "FAIL: install" >&2; exit 1; }

expected=(
  bin/quort61
  bin/quort61-sim
  share/bash-completion/completions/quort61
  share/doc/quort61-tool/README.md
  share/doc/quort61-tool/copyright
  share/man/man1/quort61-sim.1
  share/man/man1/quort61.1
)
if [ "$gui" = ON ]; then
  expected+=(
    bin/quort61-tool
    share/applications/org.quort61.quort61_tool.desktop
    share/icons/hicolor/scalable/apps/quort61-tool.svg
    share/man/man1/quort61-tool.1
    share/metainfo/org.quort61.quort61_tool.metainfo.xml
  )
fi
actual=$(cd "$prefix" && find . -type f -o -type l | sed 's|^\./||' | sort)
wanted=$(printf '%s\n' "${expected[@]}" | sort)
[ "$actual" = "$wanted" ] || fail "installed files differ:
$(diff <(echo "$wanted") <(echo "$actual"))"

"$prefix/bin/quort61" --version >/dev/null || fail "installed quort61 does not run"

if [ "$gui" = ON ]; then
  desktop-file-validate "$prefix/share/applications/org.quort61.quort61_tool.desktop" ||
    fail "desktop-file-validate"
  appstreamcli validate --no-net "$prefix/share/metainfo/org.quort61.quort61_tool.metainfo.xml" ||
    fail "appstreamcli validate"
  version=$("$prefix/bin/quort61-tool" --version | cut -d' ' -f2)
  grep -q "<release version=\"$version\"" "$prefix/share/metainfo/"*.xml ||
    fail "the metadata's release is not $version"
fi

# A page as text, unhyphenated, on long lines; its warnings fail the test.
render() {
  local text
  text=$(LC_ALL=C.UTF-8 MANWIDTH=250 man --warnings --nh --nj -l "$1" 2>"$prefix/warnings")
  [ ! -s "$prefix/warnings" ] || fail "$1: $(cat "$prefix/warnings")"
  echo "$text"
}
# The long options and QUORT61_ variables a help text names.
names() { grep -oE -- '(--[a-z][a-z0-9-]*|QUORT61_[A-Z_]+)' | sort -u; }
covers() {
  local page=$1 what=$2 text=$3 name
  for name in $what; do
    grep -qF -- "$name" <<<"$text" || fail "$page does not mention $name"
  done
}

cli=$build/cli/quort61
page=$(render "$prefix/share/man/man1/quort61.1")
commands=$("$cli" --help | sed -n '/^Subcommands:/,/^$/p' | awk 'NR > 1 && NF { print $1 }')
[ -n "$commands" ] || fail "no commands in quort61 --help"
covers quort61.1 "$commands" "$page"
covers quort61.1 "$("$cli" --help | names)" "$page"
for command in $commands; do
  covers quort61.1 "$("$cli" "$command" --help | names)" "$page"
done
page=$(render "$prefix/share/man/man1/quort61-sim.1")
covers quort61-sim.1 "$("$build/sim/quort61-sim" --help | names)" "$page"
if [ "$gui" = ON ]; then
  page=$(render "$prefix/share/man/man1/quort61-tool.1")
  covers quort61-tool.1 "$("$prefix/bin/quort61-tool" --help | names)" "$page"
fi

exit $((failures > 0))
