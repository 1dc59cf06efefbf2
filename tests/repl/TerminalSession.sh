#!/usr/bin/env bash
# Drives `tkvhost repl` on a terminal, as a person would: tmux runs it in a pane of its own
# server, keys are sent to it and the screen is read back. Usage: TerminalSession.sh TKVHOST WORKDIR
# Exits 0 when every step showed what it should, 1 at the first that did not (the steps build on
# each other), 77 (skipped) without tmux.
set -u
tkvhost="$1"
work="$2"
command -v tmux > /dev/null || { echo "tmux is not installed: skipped"; exit 77; }

rm -rf "$work"
mkdir -p "$work"
history="$work/history"
# Each session runs on a server of its own: a server whose last session was killed exits, and a
# new session asked of it meanwhile fails ("server exited unexpectedly").
serial=0
socket="$work/tmux.$serial.socket"
tm() { tmux -S "$socket" -f /dev/null "$@"; }
next_server() {
  tm kill-server 2> /dev/null
  serial=$((serial + 1))
  socket="$work/tmux.$serial.socket"
}
trap 'tm kill-server 2> /dev/null' EXIT

fail() {
  echo "FAILED: $*"
  echo "--- the screen:"
  awk 'NF { last = NR } { line[NR] = $0 } END { for (i = 1; i <= last; i++) print line[i] }' "$work/screen.last" 2> /dev/null
  echo "---"
  exit 1
}
screen() { tm capture-pane -p -J -S - -t repl 2> /dev/null || cat "$work/screen.last" 2> /dev/null; }

# Waits (up to 30 s: a sanitized build starts slowly) until the screen shows a line matching the
# regular expression, or the program has ended and said nothing of the sort.
wait_for() { # regex what
  local deadline=$((SECONDS + 30))
  while [ $SECONDS -lt $deadline ]; do
    if screen > "$work/screen.now" 2> /dev/null; then
      cp "$work/screen.now" "$work/screen.last"
      grep -q -E -- "$1" "$work/screen.now" && return 0
    fi
    sleep 0.05
  done
  fail "$2 (no line matching /$1/)"
}
count_lines() { screen > "$work/screen.last"; grep -c -x -E -- "$1" "$work/screen.last"; }
# Waits until that many lines match the regular expression exactly.
wait_count() { # regex count what
  local deadline=$((SECONDS + 30))
  while [ $SECONDS -lt $deadline ]; do
    [ "$(count_lines "$1")" -ge "$2" ] && return 0
    sleep 0.05
  done
  fail "$3 (fewer than $2 lines /$1/)"
}
keys() { tm send-keys -t repl "$@"; }
# Ends the line and waits for the prompt after it, so that nothing is typed while a statement
# runs (keys typed then would be echoed by the terminal before the line editor reads them).
submit() {
  local deadline=$((SECONDS + 30)) before
  before="$(count_lines '(>|\.\.\.) .*')"
  keys Enter
  while [ $SECONDS -lt $deadline ]; do
    screen > "$work/screen.last"
    if [ "$(grep -c -x -E '(>|\.\.\.) .*' "$work/screen.last")" -gt "$before" ] &&
       awk 'NF { line = $0 } END { exit !(line ~ /^(>|\.\.\.) $/) }' "$work/screen.last"; then
      return 0
    fi
    sleep 0.05
  done
  fail "no prompt after the line was entered"
}
# A whole line: typed, entered, and its statement finished.
enter_line() { type_text "$1"; submit; }
# Text typed literally (no key names), then optionally keys such as Enter or Tab.
type_text() { local text="$1"; shift; tm send-keys -t repl -l -- "$text"; [ $# -eq 0 ] || keys "$@"; }

start() {
  # The pane stays after the program ends, so that its last screen and its status can be read;
  # the shell around it outlives a Ctrl-C (and leaves the program its own reaction to it).
  tm new-session -d -s repl -x 160 -y 50 \
    "trap true INT; '$tkvhost' repl --check-leaks --history '$history'; echo \"exit status \$?\"; sleep 60"
}

start
wait_for '^> $' "the prompt shows"

# A line runs when it ends; a variable stays for the next lines.
enter_line 'Dim count As Integer = 41'
enter_line 'count = count + 1'
enter_line 'Print count'
wait_for '^42$' "a statement runs at once and its variable stays"

# Tab completes a class name, then a member of the variable's class, then a constant of a class.
type_text 'Dim v As New NSVi' Tab
wait_for '^> Dim v As New NSViewTKV$' "Tab completes a class name"
enter_line '(0, 0, 120, 80)'
type_text 'Print v.isFl' Tab
wait_for '^> Print v\.isFlipped$' "Tab completes a member of the variable's class"
submit
wait_for '^False$' "the completed member runs"
type_text 'Print NSEventTKV.NSRightMouseUpM' Tab
wait_for '^> Print NSEventTKV\.NSRightMouseUpMask$' "Tab completes a constant of a class"
submit
wait_for '^16$' "the completed constant reads"
# Two candidates: the common part, then the list on a second Tab.
type_text 'Print cou' Tab
wait_for '^> Print count$' "Tab completes a variable's name"
keys C-u
type_text 'Print v.is' Tab Tab
wait_for '^is[A-Za-z]+ +is[A-Za-z]+' "a second Tab lists the candidates"
keys C-u

# A block runs when it is closed, the prompt showing that it goes on.
enter_line 'For i As Integer = 1 To 3'
wait_for '^\.\.\. $' "an open block shows the continuation prompt"
enter_line 'Print i * count'
enter_line 'Next'
wait_for '^126$' "the block runs once closed"
[ "$(count_lines '84|126')" -eq 2 ] || fail "the loop ran before its Next, or more than once"

# An error prints where it is and the prompt goes on.
enter_line 'Print cuont'
wait_for '^repl:[0-9]+:7: error: unknown name "cuont"; did you mean "count"\?$' "an error names the nearest name"
enter_line 'Print count - 2'
wait_for '^40$' "the prompt goes on after an error"

# Line editing: the start of the line is typed last, after moving there.
type_text 'rint count + 58'
keys C-a
enter_line 'P'
wait_for '^100$' "the line can be edited before it runs"

# History: Up brings back an earlier line, which runs again.
keys Up Up
wait_for '^> Print count - 2$' "Up recalls the lines typed before"
submit
wait_count '40' 2 "the recalled line runs again"

# Ctrl-D on an empty line ends the session, with everything given back.
keys C-d
wait_for '^exit status 0$' "Ctrl-D ends the session with status 0"

# The history outlives the session: a new one recalls the last line of the old one.
next_server
start
wait_for '^> $' "the prompt shows again"
keys Up
wait_for '^> Print count - 2$' "the history of the earlier session is kept"
keys C-u C-d
wait_for '^exit status 0$' "the second session ends"

# Ctrl-C stops a statement that would never end, and the session with it.
next_server
start
wait_for '^> $' "the prompt shows a third time"
enter_line 'While True'
type_text 'Wend' Enter
wait_for '^\.\.\. Wend$' "the endless loop is typed"
keys C-c
wait_for '^(\^C)?exit status 130$' "Ctrl-C ends the session"

echo "every step showed what it should"
