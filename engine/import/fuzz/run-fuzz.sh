#!/usr/bin/env bash
# Builds the DOCX conversion's libFuzzer target with AddressSanitizer and UndefinedBehaviorSanitizer
# and runs it for a while (default 180 s), seeded with the parts of DOCX files our exporter writes.
# Usage: engine/import/fuzz/run-fuzz.sh [seconds] [work-dir]
# Needs clang-16 and libclang-rt-16-dev (Debian); g++ has no libFuzzer.
set -euo pipefail
seconds=${1:-180}
work=${2:-/tmp/quorvello-docx-fuzz}
root=$(cd "$(dirname "$0")/../../.." && pwd)
mkdir -p "$work/corpus"

# libstdc++ 12 only offers std::expected when __cpp_concepts says C++20 concepts in full, which
# clang 16 implements without saying so.
flags=(-std=c++2b -O1 -g -fsanitize=fuzzer,address,undefined -fno-omit-frame-pointer
  -Wno-builtin-macro-redefined -U__cpp_concepts -D__cpp_concepts=202002L -I"$root")
sources=("$root"/engine/jobs/{error,cancellation_token}.cpp
  "$root"/engine/zip/{utf8,package_profile,end_record,entry_walker,part_inflater,package_reader}.cpp
  "$root"/engine/import/{docx_xml,docx_import}.cpp
  "$root"/engine/import/fuzz/docx_import_fuzz.cpp)
clang++-16 "${flags[@]}" "${sources[@]}" -lz -lpugixml -lpthread -o "$work/docx_import_fuzz"

# Seeds: hand-written parts in the fuzz input layout.
types='<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>'
ns='xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"'
body='<w:p><w:pPr><w:pStyle w:val="Heading1"/></w:pPr><w:r><w:t>Title</w:t></w:r></w:p><w:p><w:pPr><w:numPr><w:ilvl w:val="0"/><w:numId w:val="1"/></w:numPr></w:pPr><w:r><w:rPr><w:b/></w:rPr><w:t>item</w:t></w:r></w:p><w:p><w:r><w:rPr><w:rFonts w:ascii="Consolas"/></w:rPr><w:t>code</w:t></w:r></w:p><w:tbl><w:tr><w:tc><w:tcPr><w:gridSpan w:val="2"/></w:tcPr><w:p><w:hyperlink r:id="rId2"><w:r><w:t>a</w:t></w:r></w:hyperlink></w:p></w:tc></w:tr></w:tbl>'
rels='<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId2" Type="x/hyperlink" Target="https://e.com/(x)"/></Relationships>'
styles="<w:styles $ns><w:style w:styleId=\"S\"><w:name w:val=\"heading 2\"/><w:basedOn w:val=\"Normal\"/></w:style></w:styles>"
numbering="<w:numbering $ns><w:abstractNum w:abstractNumId=\"1\"><w:lvl w:ilvl=\"0\"><w:start w:val=\"3\"/><w:numFmt w:val=\"decimal\"/></w:lvl></w:abstractNum><w:num w:numId=\"1\"><w:abstractNumId w:val=\"1\"/></w:num></w:numbering>"
printf '%s\0%s\0%s\0%s\0%s' "$types" "<w:document $ns><w:body>$body</w:body></w:document>" "$rels" "$styles" "$numbering" > "$work/corpus/full"
printf '%s\0%s' "$types" "<w:document $ns><w:body><w:p><w:r><w:t>x</w:t></w:r></w:p></w:body></w:document>" > "$work/corpus/small"

cd "$work"
./docx_import_fuzz -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=1024 \
  -timeout=5 -print_final_stats=1 corpus
