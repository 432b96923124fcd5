#!/usr/bin/env bash
# The README's nightly backup and its restore, its lines as they stand, in a
# scratch root where the package is installed, as the account the unit runs
# as (by number: the account is the scratch root's) with the unit's umask:
# on the demo tree, the backup is written and only that account may read it;
# the damaged store moved aside, the backup imported under the tree's own
# name gives back an equal export, and the next nightly run and backup both
# go through. Leaves the backup also in SAVE_DIR, for the caller to compare
# after a purge. Usage: readme_backup.sh README ROOT SAVE_DIR (as root)
set -euo pipefail

readme=$1
root=$2
save=$3
fail() {
  echo "FAILED: $*" >&2
  exit 1
}

uid=$(awk -F: '$1 == "tarnel" { print $3 }' "$root/etc/passwd")
gid=$(awk -F: '$1 == "tarnel" { print $4 }' "$root/etc/passwd")
[ -n "$uid" ] || fail "the scratch root has no user tarnel"
# The scratch root's folders on the way to it are passed through by anyone.
dir=$root
while [ "$dir" != / ]; do
  [ $((0$(stat -c %a "$dir") & 1)) = 1 ] || chmod o+x "$dir"
  dir=$(dirname "$dir")
done

# A line of the README with the system's paths in the scratch root.
in_root() { sed -e "s|/var/|$root/var/|g" -e "s|/opt/tarnel/|$root/opt/tarnel/|g" -e "s|/etc/|$root/etc/|g"; }
readme_line() {
  local line
  line=$(grep -m 1 -E "$1" "$readme") || fail "the README has no line $1"
  in_root <<<"$line"
}
as_tarnel() {
  (umask 077 && cd "$root/var/lib/tarnel" &&
    setpriv --reuid="$uid" --regid="$gid" --clear-groups env DIRCLIENT_HOME="$root/var/lib/tarnel/home" "$@")
}
bin=$root/opt/tarnel/bin
backup=$root/var/backups/tarnel

# The client home on the demo tree, as the README sets it up.
rm -rf "$root/var/lib/tarnel/home"
as_tarnel "$bin/dirclient" init >/dev/null
as_tarnel "$bin/dirclient" import CORP - <"$root/opt/tarnel/share/doc/tarnel/demo/corp.ldif" >/dev/null
echo corp-demo | as_tarnel "$bin/dirclient" passwd CORP admin.CORP >/dev/null
echo corp-demo | as_tarnel "$bin/dirclient" login CORP admin.CORP >/dev/null
cp "$root/opt/tarnel/share/doc/tarnel/demo/timer-groups.txt" "$root/etc/tarnel/groups.txt"

# The folder (the account by number) and the drop-in's lines.
folder=$(readme_line '^install -d -o tarnel -g tarnel -m 0700 /var/backups/tarnel$' |
  sed "s/-o tarnel -g tarnel/-o $uid -g $gid/")
eval "$folder"
grep -qxF 'ReadWritePaths=/var/backups/tarnel' "$readme" || fail "the drop-in lets the unit write no backup folder"
grep -qF 'cat >/etc/systemd/system/tarnelc.service.d/backup.conf' "$readme" || fail "the README names no drop-in file"
night=$(readme_line '^ExecStartPost=/bin/sh -c .*/var/backups/tarnel/' | sed 's/^ExecStartPost=//')
run_night() {
  as_tarnel "$bin/tarnelc" "@$root/etc/tarnel/groups.txt" /v >"$save.run" 2>&1 || { cat "$save.run"; fail "tarnelc"; }
  eval "as_tarnel $night" || fail "the backup after the run"
}
run_night
[ "$(stat -c '%u %a' "$backup")" = "$uid 700" ] || fail "the backup folder is $(stat -c '%u %a' "$backup")"
[ "$(stat -c '%u %a' "$backup/CORP.ldif")" = "$uid 600" ] || fail "the backup is $(stat -c '%u %a' "$backup/CORP.ldif")"
[ ! -e "$backup/CORP.ldif.new" ] || fail "the backup left CORP.ldif.new"
grep -q '^dn: ' "$backup/CORP.ldif" || fail "the backup holds no object"
mkdir -p "$save"
cp "$backup/CORP.ldif" "$save/CORP.ldif"

# The restore under the tree's own name, the passwords given on standard input.
restore=$(sed -n '/^systemctl stop tarnelc.timer$/,/^systemctl start tarnelc.timer$/p' "$readme" | grep -v '^systemctl')
[ -n "$restore" ] || fail "the README has no restore"
while IFS= read -r line; do
  echo corp-demo | eval "$(in_root <<<"$line")" >/dev/null || fail "the restore's line: $line"
done <<<"$restore"
[ -n "$(ls "$root/var/lib/tarnel/damaged")" ] || fail "the restore moved no damaged store aside"
as_tarnel "$bin/dirclient" export CORP | cmp -s - "$save/CORP.ldif" || fail "the restored tree exports otherwise"
run_night
grep -q '^Process: ' "$save.run" || { cat "$save.run"; fail "the run after the restore processed no group"; }
cmp -s "$backup/CORP.ldif" "$save/CORP.ldif" || fail "the backup after the restore differs"
echo "the README's backup and restore OK"
