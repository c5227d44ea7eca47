#!/bin/sh
# programs.sh BUILD CMAKE VERSION
# Installs BUILD into a scratch prefix; every program in bin/ has its man
# page in share/man/man1 (compressed, renders without warnings) and
# answers --version with its name and VERSION.
set -eu
build=$1 cmake=$2 version=$3
work=$(mktemp -d "$build/packaging-programs.XXXXXX")
trap 'rm -rf "$work"' EXIT
"$cmake" --install "$build" --prefix "$work" >/dev/null
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

count=0
for exe in "$work"/bin/*; do
  name=$(basename "$exe")
  count=$((count + 1))
  page=$work/share/man/man1/$name.1.gz
  if [ ! -f "$page" ]; then
    fail "$name has no man page ($page)"
  else
    gzip -t "$page" || fail "$name.1.gz is not gzip"
    # groff's warnings go to standard error.
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null) || fail "$name.1 does not render"
    [ -z "$warnings" ] || fail "$name.1: $warnings"
    zcat "$page" | grep -q "^$(printf '%s' "$name" | sed 's/-/\\\\-/g') \\\\- " || fail "$name.1: NAME section does not start with '$name \\-'"
  fi
  out=$(LD_LIBRARY_PATH="$work/lib" QT_QPA_PLATFORM=offscreen "$exe" --version 2>/dev/null) || fail "$name --version failed"
  echo "$out" | grep -qx "$name $version" || fail "$name --version printed '$out', not '$name $version'"
done
[ "$count" -gt 0 ] || fail "no program installed"
[ $failed -eq 0 ] && echo "ok: $count programs"
exit $failed
