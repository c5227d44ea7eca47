#!/bin/sh
# desktop.sh DIR APP_ID
# The configurator's desktop files in DIR: the entry, the AppStream
# metainfo and the MIME type validate, and the desktop's own tools, given
# them, map *.vrk to the MIME type and that type to the entry.
set -eu
dir=$1 id=$2
type=application/x-vartek-configuration
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

out=$(desktop-file-validate "$dir/$id.desktop" 2>&1) || fail "desktop-file-validate: $out"
[ -z "$out" ] || fail "desktop-file-validate: $out"
out=$(appstreamcli validate --no-net --no-color "$dir/$id.metainfo.xml" 2>&1) || fail "appstreamcli: $out"
xmllint --noout "$dir/vartekcfg-mime.xml" || fail "MIME XML is not well-formed"

# The shared MIME database built from our file alone knows *.vrk.
mkdir -p "$work/mime/packages" "$work/applications"
cp "$dir/vartekcfg-mime.xml" "$work/mime/packages/$id.xml"
out=$(XDG_DATA_HOME=$work XDG_DATA_DIRS=$work update-mime-database "$work/mime" 2>&1) || fail "update-mime-database: $out"
[ -z "$out" ] || fail "update-mime-database: $out"
grep -q "^[0-9]*:$type:\*\.vrk$" "$work/mime/globs2" 2>/dev/null || fail "*.vrk is not $type in the MIME database"

# The desktop entry opens that type, with the file on the command line.
cp "$dir/$id.desktop" "$work/applications/"
update-desktop-database "$work/applications" || fail "update-desktop-database"
grep -qx "$type=$id.desktop;" "$work/applications/mimeinfo.cache" || fail "$id.desktop does not open $type"
grep -q '^Exec=.*%[fFuU]' "$dir/$id.desktop" || fail "$id.desktop does not take a file"
grep -q "<mediatype>$type</mediatype>" "$dir/$id.metainfo.xml" || fail "the metainfo does not provide $type"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$dir/$id.metainfo.xml" \
  || fail "the metainfo does not launch $id.desktop"
[ $failed -eq 0 ] && echo "ok: $id"
exit $failed
