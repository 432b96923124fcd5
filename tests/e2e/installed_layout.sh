#!/usr/bin/env bash
# The installed program folder: `cmake --install` of the build into a fresh
# prefix, then dirclient and tarnelc from there on a fresh client home made
# from the installed demo tree, and Tarnel's start-up under Xvfb when both
# are there; the README's links beside the installed copy, and tarnelc's
# unit: for this prefix, sound, sandboxed, and refusing to run before its
# client home and group file are set up; the README's demo group file for
# the nightly run finds every group it names. Usage: installed_layout.sh
# BUILD_DIR [CMAKE]
set -euo pipefail

build=$1
cmake=${2:-cmake}
work=$(mktemp -d "${TMPDIR:-/tmp}/tarnel-installed-XXXXXX")
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAILED: $*" >&2
  exit 1
}

prefix=$work/prefix
"$cmake" --install "$build" --prefix "$prefix" >"$work/install.log" || { cat "$work/install.log"; fail "cmake --install"; }
bin=$prefix/bin
doc=$prefix/share/doc/tarnel
for f in "$bin/tarnelc" "$bin/dirclient" "$bin/Corvane.dll" "$bin/Tarnel.ini" "$bin/mappings.dat" \
         "$doc/README.md" "$doc/docs/tarnelc.md" "$doc/demo/corp.ldif" "$doc/demo/groups.txt" \
         "$prefix/lib/systemd/system/tarnelc.service" "$prefix/lib/systemd/system/tarnelc.timer"; do
  [ -e "$f" ] || fail "$f is not installed"
done
[ -x "$doc/demo/make-demo-home.sh" ] || fail "the demo's script is not executable"
links=$(grep -oE '\]\([^)#:]+\)' "$doc/README.md" | sed 's/^](//; s/)$//')
[ -n "$links" ] || fail "the installed README links no page"
for link in $links; do
  [ -f "$doc/$link" ] || fail "the installed README links $link, which is not beside it"
done

# A fresh client home from the installed demo tree, as the README tells.
export DIRCLIENT_HOME=$work/home
"$bin/dirclient" init
"$bin/dirclient" import CORP "$doc/demo/corp.ldif" >/dev/null
printf 'installed-1\n' | "$bin/dirclient" passwd CORP admin.CORP
printf 'installed-1\n' | "$bin/dirclient" login CORP admin.CORP
"$bin/dirclient" trees | grep -q CORP || fail "dirclient trees does not list CORP"

# tarnelc reads Tarnel.ini and mappings.dat beside itself; from another folder.
cd "$work"
out=$("$bin/tarnelc" "@$doc/demo/groups.txt" /v) || fail "tarnelc ended with $?"
grep -q '^   Add   ' <<<"$out" || { echo "$out"; fail "tarnelc added no member"; }
again=$("$bin/tarnelc" "@$doc/demo/groups.txt" /v) || fail "the second tarnelc run ended with $?"
if grep -qE '^   (Add|Rem)   ' <<<"$again"; then
  echo "$again"
  fail "the second tarnelc run still changed members"
fi
"$bin/dirclient" show CORP "Lisbon Office.CORP" | grep -q '^Member: ' || fail "Lisbon Office has no members"

# The README's nightly run on the demo tree, with the group file it gives for
# it: every group found (the demo's groups.txt names a missing one on purpose).
night_file=$(sed -n 's|.*`/opt/tarnel/share/doc/tarnel/demo/\([^`]*\)` as the group file.*|\1|p' "$doc/README.md")
[ -n "$night_file" ] && [ -f "$doc/demo/$night_file" ] || fail "the README gives no demo group file for the timer"
night=$("$bin/tarnelc" "@$doc/demo/$night_file" /v) || fail "tarnelc on $night_file ended with $?"
grep -q '^Process: Sales Managers.Sales.CORP$' <<<"$night" || { echo "$night"; fail "the night run processed no group"; }
if grep -q 'Object not found!' <<<"$night"; then
  echo "$night"
  fail "the night run on $night_file reports a group it cannot find"
fi

# Tarnel comes up on the demo tree and ends cleanly on SIGTERM.
if [ -x "$bin/Tarnel" ] && command -v Xvfb >/dev/null; then
  Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 3>"$work/display" 2>"$work/xvfb.log" &
  pids+=($!)
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.2; done
  [ -s "$work/display" ] || fail "Xvfb did not come up"
  DISPLAY=:$(cat "$work/display") QT_QPA_PLATFORM=xcb "$bin/Tarnel" >"$work/tarnel.log" 2>&1 &
  tarnel=$!
  pids+=($tarnel)
  # The start-up appends to testnoc.log in the current folder at the icons.
  for _ in $(seq 300); do grep -q 'Find the special icons' testnoc.log 2>/dev/null && break; sleep 0.2; done
  grep -q 'Find the special icons' testnoc.log 2>/dev/null || { cat "$work/tarnel.log"; fail "Tarnel did not reach its icons"; }
  sleep 1
  kill -TERM "$tarnel"
  status=0
  wait "$tarnel" || status=$?
  [ "$status" -eq 0 ] || { cat "$work/tarnel.log"; fail "Tarnel ended with $status after SIGTERM"; }
  echo "Tarnel started from the program folder and ended cleanly"
else
  echo "Tarnel or Xvfb is missing: Tarnel's start-up is not run"
fi
"$(dirname "$0")/unit_checks.sh" "$prefix/lib/systemd/system" "$bin" "$work/unit"
echo "installed layout OK"
