#!/usr/bin/env bash
# Makes a fresh client home BUILD_DIR/demo-home holding the demo tree CORP,
# sets the password of admin.CORP, logs the workstation in as admin.CORP,
# maps the file server's volume \\FS1\DATA to a local folder and prints the
# tree; then runs tarnelc with /v on the demo group file, so every marked
# entry is shown as it is applied. The password is $DEMO_PASSWORD, by default
# "corp-demo" (see demo/README.md); it is handed to dirclient on standard
# input, never shown.
set -euo pipefail

if [ $# -ne 1 ]; then
  echo "usage: $0 BUILD_DIR" >&2
  exit 2
fi
demo=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
dirclient="$build/bin/dirclient"
tarnelc="$build/bin/tarnelc"
for program in "$dirclient" "$tarnelc"; do
  if [ ! -x "$program" ]; then
    echo "$0: $program is missing; build first" >&2
    exit 1
  fi
done
password="${DEMO_PASSWORD:-corp-demo}"

export DIRCLIENT_HOME="$build/demo-home"
rm -rf "$DIRCLIENT_HOME"
"$dirclient" init
"$dirclient" import CORP "$demo/corp.ldif"
printf '%s\n' "$password" | "$dirclient" passwd CORP admin.CORP
printf '%s\n' "$password" | "$dirclient" login CORP admin.CORP

# The volume FS1_DATA (\\FS1\DATA) with the users' home folders.
volume="$DIRCLIENT_HOME/volumes/FS1/DATA"
mkdir -p "$volume/users"
for user in $("$dirclient" export CORP | sed -n 's/^ndsHomeDirectory: .*#users\\\(.*\)$/\1/p'); do
  mkdir -p "$volume/users/$user"
done
"$dirclient" map "$volume" '\\FS1\DATA' CORP

echo
echo "Client home: $DIRCLIENT_HOME"
"$dirclient" trees
echo
echo "Objects of tree CORP:"
"$dirclient" export CORP | sed -n 's/^dn: /  /p'
echo
echo "Before the run:"
"$dirclient" show CORP "Sales Managers.Sales.CORP"

# tarnelc reads Tarnel.ini and mappings.dat beside itself (the build copied
# the demo's files there) and works on the home made above.
echo
echo "Running: DIRCLIENT_HOME=$DIRCLIENT_HOME $tarnelc @$demo/groups.txt /v"
echo
"$tarnelc" "@$demo/groups.txt" /v
echo
echo "After the run:"
"$dirclient" show CORP "Sales Managers.Sales.CORP"
echo
echo "Run it again to see every group in step: the second run changes nothing."
