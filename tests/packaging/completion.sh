#!/usr/bin/env bash
# The bash completion of quort61, called as bash calls it: the commands and
# the options of the help, the parameter names `quort61 show` prints,
# program numbers, and file names where a command takes a file.
# Usage: completion.sh COMPLETION_FILE QUORT61
set -uo pipefail
source "$1"
cli=$2
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# The completions of the command line's last word.
complete_line() {
  read -ra COMP_WORDS <<<"$1"
  [[ $1 == *" " ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _quort61
  printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ' | sed 's/ $//'
}
expect() {
  local got
  got=$(complete_line "$1")
  [ "$got" = "$2" ] || fail "\"$1\": got \"$got\", want \"$2\""
}

work=$(mktemp -d /tmp/quort61-completion.XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
touch run.csv plant.cfg

commands=$("$cli" --help | sed -n '/^Subcommands:/,/^$/p' | awk 'NR > 1 && NF { print $1 }' |
  sort | tr '\n' ' ' | sed 's/ $//')
# trace-plot is offered even where a build leaves it out.
offered=$(complete_line "quort61 ")
[[ " $commands " == *" trace-plot "* ]] || offered=$(sed 's/ trace-plot / /' <<<"$offered")
[ "$offered" = "$commands" ] || fail "commands: got \"$offered\", want \"$commands\""
[ "$(complete_line "quort61 --yes --port 2 ")" = "$(complete_line "quort61 ")" ] ||
  fail "the global options hide the commands"
expect "quort61 --port " "1 2 3 4 5 6 7 8"
expect "quort61 program " "0 1 2 3 4"
expect "quort61 trace-show run.csv --program " "0 1 2 3 4"
expect "quort61 show P" "PROG1_ PROG2_ PROG3_ PROG4_"
expect "quort61 load pl" "plant.cfg"
expect "quort61 trace 60 r" "run.csv"
expect "quort61 trace-plot run.csv " "plant.cfg run.csv"
expect "quort61 set prog3_sel_input_b" "PROG3_SEL_INPUT_B1 PROG3_SEL_INPUT_B2 PROG3_SEL_INPUT_BS"
expect "quort61 set MUTING_MAX_TIME " ""

# Every option the help names, globally and per command.
options=$("$cli" --help | grep -oE -- '--[a-z-]+' | grep -v -- --version | sort -u)
got=" $(complete_line "quort61 --") "
for option in $options; do [[ $got == *" $option "* ]] || fail "no $option in \"$got\""; done
for command in $commands; do
  got=" $(complete_line "quort61 $command --") "
  for option in $("$cli" "$command" --help | sed -n '/^Options:/,/^$/p' | grep -oE -- '--[a-z-]+'); do
    [[ $got == *" $option "* ]] || fail "$command: no $option in \"$got\""
  done
done

# The parameter names are those the command line knows.
QUORT61_PASSWORD_DIR=$work/passwords "$cli" program 1 >/dev/null 2>&1
names=$(QUORT61_PASSWORD_DIR=$work/passwords "$cli" show | cut -d= -f1 | sed 's/^PROG1_//' |
  sort | tr '\n' ' ' | sed 's/ $//')
[ -n "$names" ] || fail "quort61 show printed no parameters"
expect "quort61 set " "$names"

exit $((failures > 0))
