#!/usr/bin/env bash
# `cpack -G DEB` from the build: the package's name, version, files and the
# dependencies dpkg-shlibdeps found in the programs.
# Usage: debian_package.sh BUILD_DIR VERSION GUI(ON|OFF)
set -uo pipefail
build=$1 version=$2 gui=$3
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

out=$(mktemp -d /tmp/quort61-deb.XXXXXX)
trap 'rm -rf "$out"' EXIT
(cd "$out" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1) ||
  { cat "$out/cpack.log" >&2; echo "FAIL: cpack" >&2; exit 1; }
deb=$(ls "$out"/quort61-tool_"$version"_*.deb 2>/dev/null)
[ -f "$deb" ] || { echo "FAIL: no quort61-tool_${version}_*.deb in $(ls "$out")" >&2; exit 1; }

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = quort61-tool ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture"
depends=$(field Depends)
wanted=(libc6 libstdc++6)
[ "$gui" = ON ] && wanted+=(libqt6widgets6 libqt6gui6 libqt6core6 libqt6svg6)
for library in "${wanted[@]}"; do
  tr -d ' ' <<<", $depends," | grep -qF ",$library(" || fail "Depends lacks $library: $depends"
done
# Version bounds come from the shared libraries' symbols files.
grep -qE 'libc6 \(>= [0-9.]+\)' <<<"$depends" || fail "no version bound on libc6: $depends"

files=$(dpkg-deb -c "$deb" | awk '{ print $6 }')
for path in ./usr/bin/quort61 ./usr/bin/quort61-sim ./usr/share/man/man1/quort61.1 \
  ./usr/share/man/man1/quort61-sim.1 ./usr/share/bash-completion/completions/quort61 \
  ./usr/share/doc/quort61-tool/copyright; do
  grep -qxF "$path" <<<"$files" || fail "the package lacks $path"
done
if [ "$gui" = ON ]; then
  for path in ./usr/bin/quort61-tool ./usr/share/applications/org.quort61.quort61_tool.desktop \
    ./usr/share/metainfo/org.quort61.quort61_tool.metainfo.xml \
    ./usr/share/icons/hicolor/scalable/apps/quort61-tool.svg ./usr/share/man/man1/quort61-tool.1; do
    grep -qxF "$path" <<<"$files" || fail "the package lacks $path"
  done
fi
# Nothing outside /usr, and no file of the build or the tests.
grep -vE '^\./(usr(/.*)?)?/?$' <<<"$files" && fail "files outside /usr"
grep -E 'test|bench' <<<"$files" && fail "test or benchmark files in the package"

exit $((failures > 0))
