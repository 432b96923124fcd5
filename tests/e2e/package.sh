#!/usr/bin/env bash
# The Debian package as it ships: cpack of the build, lintian, then dpkg in a
# scratch root (the maintainer scripts run against it through DPKG_ROOT):
# install, the timer enabled as systemctl enables it, a reinstall, a remove
# and a purge, which leaves the root as it was but for the system user. Then
# its version: the same build packed again keeps it, a later commit (of a
# scratch history) or a greater build input makes a greater one, which dpkg
# installs as an upgrade; and the packager's build (make package-configure)
# compiles at dpkg-buildflags' optimisation level.
# Usage: package.sh BUILD_DIR [CPACK [SOURCE_DIR]]. Ends with 77 (skipped)
# when a tool is missing; make deps installs them all.
set -euo pipefail

build=$1
cpack=${2:-cpack}
source_dir=${3:-$(cd "$(dirname "$0")/../.." && pwd)}
for tool in dpkg dpkg-deb dpkg-buildflags lintian systemctl deb-systemd-helper systemd-sysusers systemd-tmpfiles make \
            git; do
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

# pack OUT [VAR=VALUE...]: cpack of the build into OUT, in an environment
# with the given variables; prints the package's path.
pack() {
  local out=$1
  shift
  env "$@" "$cpack" --config "$build/CPackConfig.cmake" -B "$out" >"$out.log" 2>&1 || { cat "$out.log" >&2; return 1; }
  local debs=("$out"/tarnel_*.deb)
  [ -f "${debs[0]}" ] || { echo "cpack made no package in $out" >&2; return 1; }
  echo "${debs[0]}"
}
version_of() { dpkg-deb -f "$1" Version; }

# The version tells the commit built: 1.03, the commits up to it, its hash.
# A source without its history takes the number from the build.
if git -C "$source_dir" rev-parse --git-dir >/dev/null 2>&1 && [ -e "$source_dir/.git" ]; then
  build_input=()
  expected="1.03+$(git -C "$source_dir" rev-list --count HEAD).g$(git -C "$source_dir" rev-parse --short=7 HEAD)"
else
  build_input=(TARNEL_PACKAGE_REVISION=1)
  expected=1.03+1
fi
deb=$(pack "$work/out" "${build_input[@]}") || fail "cpack"
[ "$(version_of "$deb")" = "$expected" ] || fail "the package's version is $(version_of "$deb"), not $expected"
[ "$(basename "$deb")" = "tarnel_${expected}_$(dpkg --print-architecture).deb" ] || fail "the package is named $deb"

# lintian: no warning, and no error but those of a package under /opt (its
# files, and the settings beside the programs as conffiles there).
lintian "$deb" >"$work/lintian.log" 2>&1 || true
if grep '^E: ' "$work/lintian.log" | grep -vE '^E: tarnel: (dir-or-file-in-opt|non-etc-file-marked-as-conffile) \[?opt/'; then
  fail "lintian reports errors"
fi
if grep '^W: ' "$work/lintian.log"; then fail "lintian warns"; fi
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

# The earliest packages ran their timer as root, so their home is root's: an
# upgrade hands it to tarnel, the files in it too, but neither a link nor
# what it points to, nor a file linked in from elsewhere; a home of tarnel's
# stays.
if [ "$(id -u)" = 0 ]; then
  touch "$root/var/lib/tarnel/home/corp.tree"
  echo kept >"$root/etc/tarnel/elsewhere"
  ln -s "$root/etc/tarnel/elsewhere" "$root/var/lib/tarnel/home/link"
  ln "$root/etc/tarnel/elsewhere" "$root/var/lib/tarnel/home/hardlink"
  chown -R 0:0 "$root/var/lib/tarnel/home"
  dpkg_root -i "$deb"
  owner=$(awk -F: '$1 == "tarnel" { print $3 ":" $4 }' "$root/etc/passwd")
  for f in home home/workstation.db home/corp.tree; do
    [ "$(stat -c %u:%g "$root/var/lib/tarnel/$f")" = "$owner" ] || fail "the upgrade left /var/lib/tarnel/$f root's"
  done
  for f in var/lib/tarnel/home/link etc/tarnel/elsewhere; do
    [ "$(stat -c %u "$root/$f")" = 0 ] || fail "the upgrade changed the owner of /$f"
  done
  rm "$root/var/lib/tarnel/home/link" "$root/var/lib/tarnel/home/hardlink" "$root/etc/tarnel/elsewhere"
  chown "$owner" "$root/var/lib/tarnel/home"
  chown 0:0 "$root/var/lib/tarnel/home/corp.tree"
  dpkg_root -i "$deb"
  [ "$(stat -c %u "$root/var/lib/tarnel/home/corp.tree")" = 0 ] || fail "the upgrade changed a home of tarnel's"
fi

backup_checked=
if [ "$(id -u)" = 0 ]; then
  "$(dirname "$0")/readme_backup.sh" "$source_dir/README.md" "$root" "$work/backup" || fail "the README's backup"
  backup_checked=yes
fi

dpkg_root -r tarnel
[ ! -e "$root/lib/systemd/system/tarnelc.timer" ] || fail "dpkg -r left the timer"
dpkg_root -P tarnel
[ ! -L "$wants" ] || fail "the purge left the link of the enabled timer"
if [ -n "$backup_checked" ]; then
  cmp -s "$root/var/backups/tarnel/CORP.ldif" "$work/backup/CORP.ldif" || fail "the purge took the backup"
  rm -rf "$root/var/backups"
fi
snapshot | grep -vE '^\./etc/(passwd|group|shadow|gshadow|\.pwd\.lock)-?$' >"$work/after"
diff "$work/before" "$work/after" || fail "the purge left files behind (above)"

# The same build packed again keeps its version.
again=$(pack "$work/again" "${build_input[@]}") || fail "cpack of the same build"
[ "$(version_of "$again")" = "$expected" ] || fail "the same build packed again is $(version_of "$again"), not $expected"

# Two commits of a scratch history: the later one's package is greater, and
# dpkg takes it for an upgrade; installed again, it keeps its version.
history=$work/history
git init -q "$history"
commit() { git -C "$history" -c user.name=Tarnel -c user.email=dev@tarnel.invalid commit -q --allow-empty -m "$1"; }
commit first
first=$(pack "$work/first" GIT_DIR="$history/.git") || fail "cpack at the first commit"
commit second
second=$(pack "$work/second" GIT_DIR="$history/.git") || fail "cpack at the second commit"
v1=$(version_of "$first") v2=$(version_of "$second")
[ "$v2" = "1.03+2.g$(git -C "$history" rev-parse --short=7 HEAD)" ] || fail "the second commit's package is $v2"
dpkg --compare-versions "$v2" gt "$v1" || fail "$v2 is not greater than $v1"
installed() { dpkg-query --admindir="$root/var/lib/dpkg" -W -f '${Version}' tarnel; }
dpkg_root -i "$first"
: >"$work/dpkg.log"
dpkg_root -i "$second"
grep -qF "Unpacking tarnel ($v2) over ($v1)" "$work/dpkg.log" || { cat "$work/dpkg.log"; fail "no upgrade from $v1 to $v2"; }
dpkg_root -i "$second"
[ "$(installed)" = "$v2" ] || fail "installed again, the package is $(installed), not $v2"
dpkg_root -P tarnel

# Without a history and without a number from the build, cpack says what it needs and makes nothing.
if pack "$work/none" GIT_DIR="$work/no-history" TARNEL_PACKAGE_REVISION= >/dev/null 2>&1; then
  fail "a package without a version number"
fi
grep -q 'TARNEL_PACKAGE_REVISION' "$work/none.log" || { cat "$work/none.log"; fail "cpack did not say what the version needs"; }
given=$(pack "$work/given" GIT_DIR="$work/no-history" TARNEL_PACKAGE_REVISION=7) || fail "cpack with a number from the build"
[ "$(version_of "$given")" = 1.03+7 ] || fail "the build's number made $(version_of "$given")"

# The packager's compile lines end at dpkg-buildflags' optimisation level
# (Release's -O3 would come after it): every one, C and C++.
MAKEFLAGS= MAKELEVEL= make -s -C "$source_dir" package-configure PACKAGE_BUILD="$work/packager" >"$work/configure.log" 2>&1 ||
  { cat "$work/configure.log"; fail "make package-configure"; }
level=$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get CXXFLAGS | grep -o -- '-O[0-9a-z]*' | tail -n 1)
levels=$(grep '"command"' "$work/packager/compile_commands.json" |
  awk '{ last = "none"; for (i = 1; i <= NF; i++) if ($i ~ /^-O/) last = $i; print last }' | sort | uniq -c)
[ "$(awk '{ print $2 }' <<<"$levels")" = "$level" ] || fail "the packager's compile lines end at: $levels"
echo "package OK"
