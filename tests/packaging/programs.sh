#!/bin/sh
# programs.sh BUILD CMAKE VERSION
# Installs BUILD into a scratch prefix; every program in bin/ has its man
# page in share/man/manN (compressed, renders without warnings) and
# answers --version with its name and VERSION.
set -eu
build=$1 cmake=$2 version=$3
work=$(mktemp -d "$build/packaging-programs.XXXXXX")
trap 'rm -rf "$work"' EXIT
"$cmake" --install "$build" --prefix "$work" >/dev/null
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }
# lib/, or lib/<multiarch>/ under prefix /usr.
libdir=$(dirname "$(find "$work" -name 'libvartekcom.so*' | head -n 1)")

count=0
for exe in "$work"/bin/*; do
  name=$(basename "$exe")
  count=$((count + 1))
  page=$(ls "$work"/share/man/man[1-8]/"$name".[1-8].gz 2>/dev/null | head -n 1)
  if [ -z "$page" ]; then
    fail "$name has no man page in $work/share/man"
  else
    gzip -t "$page" || fail "$page is not gzip"
    # groff's warnings go to standard error.
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null) || fail "$name's page does not render"
    [ -z "$warnings" ] || fail "$name's page: $warnings"
    # whatis reads the NAME line: "name \- what it does".
    zcat "$page" | sed 's/\\-/-/g' | grep -q "^$name - " || fail "$name: the NAME line does not start with '$name \\-'"
  fi
  out=$(LD_LIBRARY_PATH="$libdir" QT_QPA_PLATFORM=offscreen "$exe" --version 2>/dev/null) || fail "$name --version failed"
  echo "$out" | grep -qx "$name $version" || fail "$name --version printed '$out', not '$name $version'"
done
[ "$count" -gt 0 ] || fail "no program installed"
[ $failed -eq 0 ] && echo "ok: $count programs"
exit $failed
