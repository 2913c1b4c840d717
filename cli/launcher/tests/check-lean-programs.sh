#!/usr/bin/env bash
# The lean programs of a build: `quorvello` (the command) and quorvello-convert start without
# the window's, the PDF writers' or the typesetter's libraries, convert light formats without
# loading any part, load the PDF and math parts when a file needs them, run the publisher
# through its part and hand every other command line to quorvello-desktop in the same process.
# Usage: check-lean-programs.sh BUILD_DIR
set -euo pipefail
build_dir=$(cd "$1" && pwd)
command="$build_dir/host/quorvello"
lean="$build_dir/cli/convert/quorvello-convert"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

heavy='webkit|gtk|gdk|javascriptcore|poppler|cairo|pango|rsvg|fontconfig|freetype|harfbuzz|icu|soup|curl'

echo "== needed libraries"
for program in "$command" "$lean"; do
  [ -x "$program" ] || fail "$program is not built"
  needed=$(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
  echo "$(basename "$program"): $(echo $needed)"
  if echo "$needed" | grep -Eiq "$heavy"; then
    fail "$(basename "$program") links $(echo "$needed" | grep -Ei "$heavy" | tr '\n' ' ')"
  fi
  # What the loader maps at start, the libraries' own dependencies included.
  if ldd "$program" | grep -Eiq "$heavy"; then
    fail "$(basename "$program") loads $(ldd "$program" | grep -Ei "$heavy" | awk '{print $1}' | tr '\n' ' ')"
  fi
done

# The shared objects a run maps, by the dynamic loader's own account.
loaded() {
  LD_DEBUG=files LD_DEBUG_OUTPUT="$work/ld" "$@" >/dev/null
  cat "$work"/ld.* | sed -n 's/.*file=\([^ ]*\).*/\1/p' | sort -u
  rm -f "$work"/ld.*
}

echo "== light formats load no part"
mkdir "$work/in" "$work/light" "$work/md"
printf '# Report\n\nA *light* document with a table.\n\n| A | B |\n| --- | --- |\n| 1 | 2 |\n\nPrice: $5 and $6.\n' \
  >"$work/in/report.md"
printf '<h1>Page</h1><p>Text.</p>' >"$work/in/page.html"
"$command" convert "$work/in/report.md" --to docx,xlsx,pptx --out "$work/light" >/dev/null ||
  fail "quorvello convert could not write the Office files"
for program in "$command" "$lean"; do
  out="$work/md/$(basename "$program")"
  mkdir "$out"
  maps=$(loaded "$program" convert "$work/light/report-converted.docx" \
    "$work/light/report-converted.xlsx" "$work/light/report-converted.pptx" \
    "$work/in/page.html" "$work/in/report.md" --to md,txt --out "$out")
  if echo "$maps" | grep -Eiq "$heavy|libquorvello-"; then
    fail "$(basename "$program") loaded $(echo "$maps" | grep -Ei "$heavy|libquorvello-" | tr '\n' ' ')"
  fi
  grep -q '^# Report' "$out/report-converted-converted.md" || fail "the DOCX import lost the heading"
done
cmp "$work/md/quorvello/report-converted-converted.md" \
  "$work/md/quorvello-convert/report-converted-converted.md" ||
  fail "the two lean programs disagree"

echo "== PDF and equations through the parts"
mkdir "$work/pdf" "$work/back"
printf '# Circles\n\nArea $\\pi r^2$ of a circle.\n\n$$\n\\sqrt{a^2+b^2}\n$$\n' >"$work/in/circles.md"
maps=$(loaded "$command" convert "$work/in/circles.md" --to pdf,html,docx --out "$work/pdf")
echo "$maps" | grep -q 'libquorvello-pdf-writer.so' || fail "the PDF export did not load the PDF writer part"
echo "$maps" | grep -q 'libquorvello-math.so' || fail "the equations did not load the math part"
grep -q '<p>Area <svg' "$work/pdf/circles-converted.html" || fail "the HTML has no typeset equation"
unzip -p "$work/pdf/circles-converted.docx" word/document.xml | grep -q '<m:oMath' ||
  fail "the DOCX has no Office Math"
[ "$(head -c 5 "$work/pdf/circles-converted.pdf")" = "%PDF-" ] || fail "the PDF is not a PDF"
maps=$(loaded "$lean" convert "$work/pdf/circles-converted.pdf" --to md --out "$work/back")
echo "$maps" | grep -q 'libquorvello-pdf-reader.so' || fail "the PDF import did not load the PDF reader part"
if echo "$maps" | grep -Eiq 'libquorvello-pdf-writer|libquorvello-math|pango|cairo|rsvg|javascriptcore'; then
  fail "reading a PDF loaded $(echo "$maps" | grep -Ei 'libquorvello-pdf-writer|libquorvello-math|pango|cairo|rsvg|javascriptcore' | tr '\n' ' ')"
fi
grep -q 'Circles' "$work/back/circles-converted-converted.md" || fail "the PDF read back lost its text"

echo "== publisher through its part"
status=0
printf '{}' | "$command" publisher --data-dir "$work/publisher" >"$work/pub.out" 2>"$work/pub.err" ||
  status=$?
[ "$status" -eq 1 ] && grep -q 'Choose an operation.' "$work/pub.err" ||
  fail "quorvello publisher answered $status: $(cat "$work/pub.err")"

echo "== the desktop face is quorvello-desktop in the same process"
mkdir "$work/alone"
cp "$command" "$work/alone/quorvello"
status=0
"$work/alone/quorvello" notes.md 2>"$work/alone.err" || status=$?
[ "$status" -eq 127 ] &&
  grep -qx "quorvello: The desktop app cannot start: $work/alone/quorvello-desktop cannot be run (No such file or directory)." \
    "$work/alone.err" || fail "without quorvello-desktop: status $status, $(cat "$work/alone.err")"
printf '#!/bin/sh\necho "$$ $0 $*" >"%s"\n' "$work/ran" >"$work/alone/quorvello-desktop"
chmod +x "$work/alone/quorvello-desktop"
"$work/alone/quorvello" first.md "second file.md" &
pid=$!
wait "$pid"
# (A script sees its own path as $0, whatever argv[0] the launcher passed on.)
[ "$(cat "$work/ran")" = "$pid $work/alone/quorvello-desktop first.md second file.md" ] ||
  fail "the desktop program ran as '$(cat "$work/ran")', not as process $pid with the same arguments"
status=0
"$work/alone/quorvello" convert "$work/pdf/circles-converted.pdf" --to md --out "$work/alone" \
  >"$work/alone.out" || status=$?
[ "$status" -eq 1 ] && grep -q "circles-converted.pdf (md): PDF reading is not available: $work/lib/quorvello/parts/libquorvello-pdf-reader.so is missing or cannot be loaded." \
  "$work/alone.out" || fail "without its parts: status $status, $(cat "$work/alone.out")"

echo "The lean programs start lean, load their parts on demand and hand the window over."
