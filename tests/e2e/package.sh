#!/usr/bin/env bash
# The Debian package as it ships: cpack of the build, lintian, then dpkg in a
# scratch root (the maintainer scripts run against it through DPKG_ROOT):
# install, the timer enabled as systemctl enables it, a reinstall, a remove
# and a purge, which leaves the root as it was but for the system user.
# Usage: package.sh BUILD_DIR [CPACK]. Ends with 77 (skipped) when a tool is
# missing; make deps installs them all.
set -euo pipefail

build=$1
cpack=${2:-cpack}
for tool in dpkg dpkg-deb lintian systemctl deb-systemd-helper systemd-sysusers systemd-tmpfiles; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIPPED: $tool is missing (make deps installs it): the package is not checked"
    exit 77
  fi
done
work=$(mktemp -d "${TMPDIR:-/tmp}/tarnel-package-XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAILED: $*" >&2
  exit 1
}

"$cpack" --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack"; }
debs=("$work"/out/tarnel_*.deb)
deb=${debs[0]}
[ -f "$deb" ] || fail "cpack made no package"

# lintian: no error but those of a package under /opt (its files, and the
# settings beside the programs as conffiles there).
lintian "$deb" >"$work/lintian.log" 2>&1 || true
if grep '^E: ' "$work/lintian.log" | grep -vE '^E: tarnel: (dir-or-file-in-opt|non-etc-file-marked-as-conffile) \[?opt/'; then
  fail "lintian reports errors"
fi
grep -q '^E: tarnel: dir-or-file-in-opt' "$work/lintian.log" || { cat "$work/lintian.log"; fail "lintian did not run"; }

contents=$(dpkg-deb --fsys-tarfile "$deb" | tar -t)
for f in ./lib/systemd/system/tarnelc.service ./lib/systemd/system/tarnelc.timer ./opt/tarnel/bin/tarnelc \
         ./usr/share/doc/tarnel/copyright ./usr/share/doc/tarnel/changelog.gz; do
  grep -qxF "$f" <<<"$contents" || fail "the package lacks $f"
done
if grep -q '^\./opt/tarnel/lib/' <<<"$contents"; then fail "the package carries units under /opt/tarnel"; fi
dpkg-deb --fsys-tarfile "$deb" | tar -xO ./lib/systemd/system/tarnelc.service |
  grep -qx 'ExecStart=/opt/tarnel/bin/tarnelc @/etc/tarnel/groups.txt /v' || fail "the unit does not run /opt/tarnel/bin/tarnelc"

# A scratch root holding what a system has before the package: dpkg's
# database, systemd's folders and a user database.
root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/etc/systemd/system" "$root/var/lib/systemd"
touch "$root/var/lib/dpkg/status"
printf 'root:x:0:0:root:/root:/bin/sh\n' >"$root/etc/passwd"
printf 'root:x:0:\n' >"$root/etc/group"
snapshot() { (cd "$root" && find . -path ./var/lib/dpkg -prune -o -path ./var/log -prune -o -print | sort); }
snapshot | grep -vE '^\./etc/(passwd|group)$' >"$work/before"
dpkg_root() {
  local force=(--force-script-chrootless --force-depends)
  [ "$(id -u)" = 0 ] || force+=(--force-not-root)
  dpkg --root="$root" "${force[@]}" --log=/dev/null "$@" >>"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg $*"; }
}
wants=$root/etc/systemd/system/timers.target.wants/tarnelc.timer

dpkg_root -i "$deb"
grep -q '^tarnel:' "$root/etc/passwd" || fail "the postinst made no user tarnel"
[ -d "$root/var/lib/tarnel" ] && [ -d "$root/etc/tarnel" ] || fail "the postinst made no /var/lib/tarnel or /etc/tarnel"
[ "$(stat -c %a "$root/var/lib/tarnel")" = 700 ] || fail "/var/lib/tarnel is not the user tarnel's alone"
if [ "$(id -u)" = 0 ]; then
  uid=$(awk -F: '$1 == "tarnel" { print $3 }' "$root/etc/passwd")
  [ "$(stat -c %u "$root/var/lib/tarnel")" = "$uid" ] || fail "/var/lib/tarnel does not belong to tarnel"
fi
[ ! -e "$wants" ] && [ ! -L "$wants" ] || fail "the package enabled the timer"

# Enabled by the administrator; a reinstall (as an upgrade) keeps it so.
systemctl --root="$root" enable tarnelc.timer >/dev/null 2>&1 || fail "systemctl enable"
[ -L "$wants" ] || fail "systemctl enable made no link"
dpkg_root -i "$deb"
[ -L "$wants" ] || fail "a reinstall disabled the timer"

# A home and a group file as the administrator sets them up.
mkdir -p "$root/var/lib/tarnel/home"
touch "$root/var/lib/tarnel/home/workstation.db"
echo 'Sales Managers.Sales.CORP' >"$root/etc/tarnel/groups.txt"

dpkg_root -r tarnel
[ ! -e "$root/lib/systemd/system/tarnelc.timer" ] || fail "dpkg -r left the timer"
dpkg_root -P tarnel
[ ! -L "$wants" ] || fail "the purge left the link of the enabled timer"
snapshot | grep -vE '^\./etc/(passwd|group|shadow|gshadow|\.pwd\.lock)-?$' >"$work/after"
diff "$work/before" "$work/after" || fail "the purge left files behind (above)"
echo "package OK"
