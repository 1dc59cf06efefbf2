#!/usr/bin/env bash
# Runs ./tkv on a machine of stand-in commands: PATH holds only the tools tkv uses, with id,
# dpkg, dpkg-query and apt-get replaced by small scripts (a machine where nothing is installed
# yet, no sudo, and an apt-get that records what it was asked to install). Nothing is
# installed or built for real.
set -u
tkv="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
bin="$work/bin"
mkdir -p "$bin"
for tool in bash sh env cat sed grep awk mkdir dirname basename tail head wc sort find tee date \
            sleep nproc rm tr cut; do
  path="$(command -v "$tool")" && ln -s "$path" "$bin/$tool"
done
# uid from $FAKE_UID; dpkg knows i386 when $FAKE_I386 is set; nothing is installed.
cat > "$bin/id" <<'STUB'
#!/bin/sh
[ "$1" = -u ] && echo "${FAKE_UID:-1000}" || echo "uid=${FAKE_UID:-1000}"
STUB
cat > "$bin/dpkg" <<'STUB'
#!/bin/sh
case "$1" in
  --print-foreign-architectures) [ -n "${FAKE_I386:-}" ] && echo i386 ;;
  --print-architecture) echo amd64 ;;
  --add-architecture) echo "dpkg $*" >> "$FAKE_LOG" ;;
esac
exit 0
STUB
printf '#!/bin/sh\nexit 1\n' > "$bin/dpkg-query"
cat > "$bin/apt-get" <<'STUB'
#!/bin/sh
echo "apt-get $*" >> "$FAKE_LOG"
STUB
chmod +x "$bin/id" "$bin/dpkg" "$bin/dpkg-query" "$bin/apt-get"
[ ! -e "$bin/sudo" ] || { echo "a sudo is on the stand-in PATH"; exit 1; }

failures=0
check() { # description condition...
  local what="$1"; shift
  if ! "$@"; then echo "FAILED: $what"; failures=$((failures + 1)); fi
}
bash="$(command -v bash)"
contains() { [[ "$1" == *"$2"* ]]; }
lacks() { [[ "$1" != *"$2"* ]]; }
# Runs tkv with the stand-in PATH and the variables before "--": with_args VAR=x -- ARGS...;
# sets status, out and err.
with_args() {
  local envs=() rc=0
  while [ "$1" != -- ]; do envs+=("$1"); shift; done
  shift
  env -i PATH="$bin" HOME="$work" TKV_BUILD_DIR="$work/build" FAKE_LOG="$work/apt.log" "${envs[@]}" \
    "$bash" "$tkv" "$@" > "$work/out" 2> "$work/err" || rc=$?
  status=$rc; out="$(cat "$work/out")"; err="$(cat "$work/err")"
}

run_set=(cmake make pkg-config g++ g++-multilib libffi-dev:i386 libicu-dev:i386 libcairo2-dev:i386
         libx11-dev:i386 libxkbcommon-dev:i386 libcli11-dev nlohmann-json3-dev libedit-dev:i386 fonts-dejavu-core)
test_only=(libgtest-dev:i386 libgmock-dev:i386 libbenchmark-dev:i386 tmux xvfb xdotool clang libclang-rt-14-dev poppler-utils)

# A user without root and without sudo: each command names what it needs and how to install it.
for command in run repl classes; do
  with_args FAKE_I386=1 -- "$command"
  check "$command without root exits 2 (was $status)" test "$status" -eq 2
  check "$command names the packages running needs" contains "$err" "running scripts needs ${#run_set[@]} packages that are not installed: ${run_set[*]}"
  for p in "${test_only[@]}"; do check "$command does not ask for $p" lacks "$err" "$p"; done
  check "$command says how to install them" contains "$err" "sudo ./tkv setup run"
  check "$command prints nothing on standard output" test -z "$out"
done
for command in test build setup; do
  with_args FAKE_I386=1 -- "$command"
  check "$command without root exits 2 (was $status)" test "$status" -eq 2
  check "$command names every package" contains "$err" "building and testing needs $(( ${#run_set[@]} + ${#test_only[@]} )) packages that are not installed: ${run_set[*]} ${test_only[*]}"
  check "$command says how to install them" contains "$err" "sudo ./tkv setup   "
done
with_args -- run
check "without the i386 architecture, that is named too" contains "$err" "dpkg does not have the i386 architecture yet"
check "nothing was installed without root" test ! -e "$work/apt.log"

# As root on a fresh machine: setup run installs the run packages only, fewer than setup, with
# one line per stage and the install's output kept in its log.
with_args FAKE_UID=0 -- setup run
check "setup run as root succeeds (was $status: $err)" test "$status" -eq 0
check "setup run installs exactly what running needs" grep -qx "apt-get install -y -qq ${run_set[*]}" "$work/apt.log"
check "setup run adds the i386 architecture" grep -qx "dpkg --add-architecture i386" "$work/apt.log"
lines="$(printf '%s\n' "$out" | grep -c .)"
check "setup run prints at most 4 lines (printed $lines)" test "$lines" -le 4
check "setup run names the kept log" contains "$out" "log: $work/build/tkv-install.log"
check "the install log is kept" grep -q "apt-get install" "$work/build/tkv-install.log"
rm -f "$work/apt.log"
with_args FAKE_UID=0 FAKE_I386=1 -- setup
check "setup installs the test packages too" grep -qx "apt-get install -y -qq ${run_set[*]} ${test_only[*]}" "$work/apt.log"

with_args -- setup everything
check "setup with an unknown argument exits 2 (was $status)" test "$status" -eq 2
with_args -- --version
check "--version prints the version (was $status: $out)" bash -c '[[ "$0" =~ ^tkv\ [0-9]+\.[0-9]+: ]]' "$out"

[ "$failures" -eq 0 ] && echo "every check passed"
exit "$((failures > 0))"
