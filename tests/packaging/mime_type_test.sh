#!/usr/bin/env bash
# The settings files' type as a desktop sees it once the package is
# installed: the install puts the type and the launcher where
# shared-mime-info and the desktop look, a .FFB file (any case; its first
# line a // comment) is a Stickwise settings file rather than C source, and
# Stickwise is the program that opens it.
# Usage: mime_type_test.sh BUILD_DIR
set -u
build=${1:?usage: mime_type_test.sh BUILD_DIR}
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

cmake --install "$build" --prefix "$root/usr" >/dev/null || { echo "FAIL: install"; exit 1; }
share=$root/usr/share
[ -f "$share/mime/packages/org.stickwise.Stickwise.xml" ] || fail "type not installed into share/mime/packages"
[ -f "$share/applications/org.stickwise.Stickwise.desktop" ] || fail "launcher not installed"
grep -qx 'MimeType=application/x-stickwise-settings;' "$share/applications/org.stickwise.Stickwise.desktop" ||
  fail "launcher does not name the type"
grep -qx 'Exec=stickwise %f' "$share/applications/org.stickwise.Stickwise.desktop" ||
  fail "launcher does not pass the file"

# What dpkg's triggers do after the install.
update-mime-database "$share/mime" >/dev/null 2>&1 || fail "update-mime-database"
update-desktop-database "$share/applications" || fail "update-desktop-database"
# A launcher whose program is not on the PATH is hidden: the installed one is.
export XDG_DATA_DIRS=$share:/usr/share XDG_DATA_HOME=$root/none XDG_CONFIG_HOME=$root/none PATH=$root/usr/bin:$PATH
for name in flight.FFB flight.ffb; do
  printf '// Stickwise settings\nForce=1\n' >"$root/$name"
  type=$(gio info -a standard::content-type "$root/$name" | sed -n 's/^ *standard::content-type: //p')
  [ "$type" = application/x-stickwise-settings ] && echo "ok: $name is $type" || fail "$name is [$type]"
done
gio mime application/x-stickwise-settings | grep -q 'org.stickwise.Stickwise.desktop' &&
  echo "ok: Stickwise opens it" || fail "no program registered for the type"
exit $((failures > 0))
