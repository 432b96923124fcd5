#!/usr/bin/env bash
# tarnelc's installed unit and timer: they name the programs of BIN_DIR,
# systemd-analyze verifies them and rates the service's sandbox MEDIUM or
# better, and the service's conditions hold only once the client home it
# hands tarnelc is made by dirclient init and its group file names a group.
# systemd evaluates the conditions before the run; here each case's files
# lie in WORK, at the conditions' paths moved there.
# Usage: unit_checks.sh UNIT_DIR BIN_DIR WORK
set -euo pipefail

units=$1
bin=$2
work=$3
service=$units/tarnelc.service
fail() {
  echo "FAILED: $*" >&2
  exit 1
}

home=$(sed -n 's/^Environment=DIRCLIENT_HOME=//p' "$service")
groups=$(sed -n 's/^ExecStart=[^ ]* @\([^ ]*\) .*/\1/p' "$service")
grep -qx "ExecStart=$bin/tarnelc @$groups /v" "$service" || fail "the unit does not run $bin/tarnelc on a group file"
[ -n "$home" ] || fail "the unit sets no DIRCLIENT_HOME"
grep -qx "User=tarnel" "$service" || fail "the unit does not run as the user tarnel"

if ! command -v systemd-analyze >/dev/null; then
  echo "systemd-analyze is missing (make deps installs systemd): the unit is not verified"
  exit 0
fi
out=$(systemd-analyze verify "$service" "$units/tarnelc.timer" 2>&1) || { echo "$out"; fail "systemd-analyze verify"; }
[ -z "$out" ] || { echo "$out"; fail "systemd-analyze verify warns"; }
rating=$(systemd-analyze security --offline=yes "$service" 2>&1 | sed -n 's/.*Overall exposure level for tarnelc.service: //p')
read -r _ level _ <<<"$rating x x"
case $level in
  PERFECT | SAFE | OK | MEDIUM) echo "tarnelc.service's exposure: $rating" ;;
  *) fail "the unit's exposure is ${rating:-not rated}" ;;
esac

# Every condition is on the home or the group file; moved into WORK.
mapfile -t conditions < <(grep '^Condition' "$service")
[ ${#conditions[@]} -gt 0 ] || fail "the unit has no condition"
moved=()
for c in "${conditions[@]}"; do
  m=${c//$home/$work/home}
  m=${m//$groups/$work/groups.txt}
  [[ $m == *"=$work/"* ]] || fail "$c is on neither the client home nor the group file"
  moved+=("$m")
done
holds() { systemd-analyze condition "${moved[@]}" >/dev/null 2>&1; }
mkdir -p "$work"
expect() {
  local want=$1 what=$2
  if holds; then got=runs; else got=refused; fi
  [ "$got" = "$want" ] || fail "with $what the unit is $got"
}
expect refused "neither home nor group file"
mkdir "$work/home"
echo 'Sales Managers.Sales.CORP' >"$work/groups.txt"
expect refused "an empty folder as the home"
rmdir "$work/home"
DIRCLIENT_HOME=$work/home "$bin/dirclient" init >/dev/null
: >"$work/groups.txt"
expect refused "an empty group file"
rm "$work/groups.txt"
expect refused "no group file"
echo 'Sales Managers.Sales.CORP' >"$work/groups.txt"
expect runs "a client home and a group file"
echo "tarnelc's unit OK"
