#!/usr/bin/env bash
# Builds the Office import's libFuzzer target with AddressSanitizer and UndefinedBehaviorSanitizer
# and runs it for a while (default 180 s) on seeds of workbook and deck parts.
# Usage: engine/import/fuzz/office_fuzz.sh [seconds] [work-dir]
# Needs clang-16 and libclang-rt-16-dev (Debian); g++ has no libFuzzer.
set -euo pipefail
seconds=${1:-180}
work=${2:-/tmp/quorvello-office-fuzz}
root=$(cd "$(dirname "$0")/../../.." && pwd)
mkdir -p "$work/corpus"

# libstdc++ 12 only offers std::expected when __cpp_concepts says C++20 concepts in full, which
# clang 16 implements without saying so.
flags=(-std=c++2b -O1 -g -fsanitize=fuzzer,address,undefined -fno-omit-frame-pointer
  -Wno-builtin-macro-redefined -U__cpp_concepts -D__cpp_concepts=202002L -I"$root")
sources=("$root"/engine/jobs/{error,cancellation_token,conversion_message}.cpp
  "$root"/engine/zip/{utf8,package_profile,end_record,entry_walker,part_inflater,package_reader,archive_writer}.cpp
  "$root"/engine/import/{office_xml,office_relationships,office_table,office_import,xlsx_number_format,xlsx_import,pptx_import}.cpp
  "$root"/engine/import/fuzz/office_import_fuzz.cpp)
clang++-16 "${flags[@]}" "${sources[@]}" -lpugixml -lz -o "$work/office_import_fuzz"

# Seeds: byte 0 (XLSX parts) or 1 (PPTX parts), then the parts separated by NUL bytes.
main='xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"'
rel='xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"'
printf '\x00<workbook %s %s><workbookPr date1904="1"/><sheets><sheet name="S" r:id="a"/></sheets></workbook>\0<Relationships><Relationship Id="a" Target="worksheets/sheet1.xml"/></Relationships>\0<styleSheet><numFmts><numFmt numFmtId="164" formatCode="0.0%%"/></numFmts><cellXfs><xf/><xf numFmtId="14"/><xf numFmtId="164"/></cellXfs></styleSheet>\0<sst><si><t>x</t></si></sst>\0<worksheet><sheetData><row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" s="1"><v>60.5</v></c><c s="2"><v>0.1234</v></c><c t="b"><v>1</v></c><c><f>1</f></c></row></sheetData></worksheet>' "$main" "$rel" > "$work/corpus/xlsx-parts"
printf '\x01<p:presentation %s><p:sldIdLst><p:sldId r:id="a"/><p:sldId r:id="b"/></p:sldIdLst></p:presentation>\0<Relationships><Relationship Id="a" Target="slides/slide1.xml"/><Relationship Id="b" Target="/ppt/slides/slide2.xml"/></Relationships>\0<p:sld><p:sp><p:ph type="title"/><a:p><a:t>T</a:t></a:p></p:sp><p:sp><a:p><a:t>b*</a:t></a:p></p:sp><a:tbl><a:tr><a:tc><a:t>c</a:t></a:tc></a:tr></a:tbl><p:pic><p:cNvPr descr="d"/></p:pic></p:sld>\0<p:sld/>' "$rel" > "$work/corpus/pptx-parts"

cd "$work"
./office_import_fuzz -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=2048 \
  -timeout=10 -print_final_stats=1 corpus
