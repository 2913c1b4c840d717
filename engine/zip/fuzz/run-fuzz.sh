#!/usr/bin/env bash
# Builds the package reader's libFuzzer target with AddressSanitizer and UndefinedBehaviorSanitizer
# and runs it for a while (default 180 s) on seeds made by zip and Python's zipfile.
# Usage: engine/zip/fuzz/run-fuzz.sh [seconds] [work-dir]
# Needs clang-16 and libclang-rt-16-dev (Debian); g++ has no libFuzzer.
set -euo pipefail
seconds=${1:-180}
work=${2:-/tmp/quorvello-zip-fuzz}
root=$(cd "$(dirname "$0")/../../.." && pwd)
mkdir -p "$work/corpus" "$work/seeds/src/word" "$work/seeds/src/xl/worksheets" "$work/seeds/src/ppt/slides"

# libstdc++ 12 only offers std::expected when __cpp_concepts says C++20 concepts in full, which
# clang 16 implements without saying so.
flags=(-std=c++2b -O1 -g -fsanitize=fuzzer,address,undefined -fno-omit-frame-pointer
  -Wno-builtin-macro-redefined -U__cpp_concepts -D__cpp_concepts=202002L -I"$root")
sources=("$root"/engine/jobs/{error,cancellation_token}.cpp
  "$root"/engine/zip/{utf8,package_profile,end_record,entry_walker,part_inflater,package_reader}.cpp
  "$root"/engine/zip/fuzz/package_reader_fuzz.cpp)
clang++-16 "${flags[@]}" "${sources[@]}" -lz -o "$work/package_reader_fuzz"

# Seeds: one byte choosing the profile (0 DOCX, 1 XLSX, 2 PPTX), then a real package.
cd "$work/seeds/src"
printf '<Types/>' > '[Content_Types].xml'
printf '<w:document>seed é</w:document>' > word/document.xml
printf '<w:styles/>' > word/styles.xml
printf '<workbook/>' > xl/workbook.xml
printf '<sheetData/>' > xl/worksheets/sheet1.xml
printf '<presentation/>' > ppt/presentation.xml
printf '<sld/>' > ppt/slides/slide1.xml
seed() { { printf "\\x$1"; cat; } > "$work/corpus/$2"; }
zip -q -X -r - '[Content_Types].xml' word | cat | seed 00 docx-streamed
zip -q -X -r -0 - '[Content_Types].xml' word | cat | seed 00 docx-stored
rm -f ../d.zip && zip -q -X -r ../d.zip '[Content_Types].xml' word && seed 00 docx-deflate < ../d.zip
rm -f ../x.zip && zip -q -X -r ../x.zip xl && seed 01 xlsx < ../x.zip
rm -f ../p.zip && zip -q -X -r ../p.zip ppt && seed 02 pptx < ../p.zip
/usr/bin/python3 - "$work/corpus" <<'PY'
import io, sys, zipfile
out = sys.argv[1]
for name, method in (('py-docx-deflate', zipfile.ZIP_DEFLATED), ('py-docx-stored', zipfile.ZIP_STORED)):
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, 'w', method) as z:
        z.writestr('[Content_Types].xml', '<Types/>')
        z.writestr('word/document.xml', '<w:document>python</w:document>')
        z.writestr('word/numbering.xml', '<w:numbering/>')
    open(f'{out}/{name}', 'wb').write(b'\x00' + buffer.getvalue())
PY

cd "$work"
./package_reader_fuzz -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=1024 \
  -timeout=5 -print_final_stats=1 corpus
