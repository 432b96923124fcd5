#!/usr/bin/env bash
# Makes a fresh client home BUILD_DIR/demo-home holding the demo tree CORP,
# sets the password of admin.CORP, logs the workstation in as admin.CORP,
# maps the file server's volume \\FS1\DATA to a local folder and prints the
# tree. The password is $DEMO_PASSWORD, by default "corp-demo" (see
# demo/README.md); it is handed to dirclient on standard input, never shown.
set -euo pipefail

if [ $# -ne 1 ]; then
  echo "usage: $0 BUILD_DIR" >&2
  exit 2
fi
demo=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
dirclient="$build/bin/dirclient"
if [ ! -x "$dirclient" ]; then
  echo "$0: $dirclient is missing; build first" >&2
  exit 1
fi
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
"$dirclient" show CORP "Sales Managers.Sales.CORP"
