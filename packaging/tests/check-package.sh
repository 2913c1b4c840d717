#!/usr/bin/env bash
# Builds the Debian package from a built tree, checks its metadata with the desktop-file,
# AppStream and lintian validators, installs it with dpkg into a scratch root (dependencies
# resolved against this machine's package database) and converts files with the installed
# binary, including one text recognition through the installed OCR worker.
# Usage: check-package.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build_dir=$(cd "$1" && pwd)
source_dir=$(cd "$2" && pwd)
bundle_id=app.quorvello.desktop

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

echo "== desktop entry and AppStream metadata"
desktop-file-validate "$source_dir/packaging/$bundle_id.desktop"
appstreamcli validate --no-net "$source_dir/packaging/$bundle_id.metainfo.xml"

echo "== package"
cpack -G DEB --config "$build_dir/CPackConfig.cmake" -B "$work/package" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack could not build the package"; }
deb=$(find "$work/package" -maxdepth 1 -name 'quorvello_*_amd64.deb' -print -quit)
[ -n "$deb" ] || fail "no quorvello_VERSION_amd64.deb was made"
echo "$(basename "$deb")"
dpkg-deb -f "$deb" Depends | grep -q 'libwebkit2gtk-4.1-0' || fail "dependencies were not computed"

echo "== lintian"
# Errors and warnings fail; informational tags are only printed.
lintian_status=0
lintian --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1 || lintian_status=$?
grep -v 'running with root privileges' "$work/lintian.log" || true
[ "$lintian_status" -eq 0 ] || fail "lintian reported errors or warnings"

echo "== dpkg -i into a scratch root"
root="$work/root"
admin="$root/var/lib/dpkg"
mkdir -p "$admin/info" "$admin/updates" "$admin/triggers"
# The machine's installed packages satisfy the package's dependencies, as on a real install;
# a quorvello installed on the machine itself is left out, so the scratch root starts without it.
awk -v RS= -v ORS='\n\n' '!/(^|\n)Package: quorvello\n/' /var/lib/dpkg/status >"$admin/status"
dpkg --root="$root" --force-not-root --force-script-chrootless -i "$deb" >"$work/dpkg.log" 2>&1 ||
  { cat "$work/dpkg.log"; fail "dpkg -i did not install the package"; }
dpkg --root="$root" -s quorvello | grep -q '^Status: install ok installed' ||
  fail "dpkg does not list the package as installed"
for path in usr/bin/quorvello usr/bin/quorvello-desktop usr/bin/quorvello-ocr-worker \
  usr/lib/quorvello/parts/libquorvello-pdf-reader.so \
  usr/lib/quorvello/parts/libquorvello-pdf-writer.so usr/lib/quorvello/parts/libquorvello-math.so \
  usr/lib/quorvello/parts/libquorvello-publisher.so usr/share/man/man1/quorvello-desktop.1.gz \
  "usr/share/applications/$bundle_id.desktop" "usr/share/icons/hicolor/scalable/apps/$bundle_id.svg" \
  "usr/share/metainfo/$bundle_id.metainfo.xml" usr/share/man/man1/quorvello.1.gz \
  usr/share/doc/quorvello/copyright usr/share/doc/quorvello/third-party-notices.txt; do
  [ -e "$root/$path" ] || fail "/$path is not installed"
done
grep -q '^MimeType=text/markdown;text/x-markdown;text/plain;$' \
  "$root/usr/share/applications/$bundle_id.desktop" || fail "the desktop entry lacks its MIME types"
grep -q '^Exec=quorvello %F$' "$root/usr/share/applications/$bundle_id.desktop" ||
  fail "the desktop entry does not hand files over"

echo "== quorvello convert from the installed binary"
mkdir "$work/in" "$work/out"
printf '# Installed\n\nConverted by the *installed* program.\n' >"$work/in/notes.md"
/usr/bin/python3 - "$work/in/scan.png" <<'PY'
import sys, cairo
surface = cairo.ImageSurface(cairo.FORMAT_RGB24, 900, 200)
context = cairo.Context(surface)
context.set_source_rgb(1, 1, 1)
context.paint()
context.set_source_rgb(0, 0, 0)
context.select_font_face("DejaVu Sans", cairo.FONT_SLANT_NORMAL, cairo.FONT_WEIGHT_NORMAL)
context.set_font_size(56)
context.move_to(40, 120)
context.show_text("Package works")
surface.write_to_png(sys.argv[1])
PY
(cd "$work" && "$root/usr/bin/quorvello" convert in/notes.md in/scan.png --to txt,html --out out) ||
  fail "the installed quorvello convert failed"
grep -q 'Converted by the installed program.' "$work/out/notes-converted.txt" ||
  fail "the text output does not hold the document"
grep -q '<h1' "$work/out/notes-converted.html" || fail "the HTML output has no heading"
grep -qi 'Package works' "$work/out/scan-converted.txt" ||
  fail "the installed OCR worker did not recognise the picture's text"
ls "$work/out"

echo "== PDF and equations through the installed parts"
printf '# Installed\n\nArea $\\pi r^2$ of a circle.\n' >"$work/in/area.md"
(cd "$work" && "$root/usr/bin/quorvello" convert in/area.md --to pdf,html --out out) ||
  fail "the installed quorvello convert could not write a PDF"
grep -q '<svg' "$work/out/area-converted.html" ||
  fail "the installed math part did not typeset the equation"
mkdir "$work/again"
(cd "$work" && "$root/usr/bin/quorvello" convert out/area-converted.pdf --to md --out again) ||
  fail "the installed quorvello convert could not read a PDF"
grep -q 'Installed' "$work/again/area-converted-converted.md" ||
  fail "the PDF read back does not hold the heading"

echo "== dpkg -r"
dpkg --root="$root" --force-not-root --force-script-chrootless -r quorvello >"$work/dpkg.log" 2>&1 ||
  { cat "$work/dpkg.log"; fail "dpkg -r did not remove the package"; }
[ ! -e "$root/usr/bin/quorvello" ] || fail "dpkg -r left /usr/bin/quorvello behind"
echo "The package builds, validates, installs, converts and removes cleanly."
