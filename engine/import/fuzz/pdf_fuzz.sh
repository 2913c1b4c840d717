#!/usr/bin/env bash
# Builds the PDF loader and layout's libFuzzer target with AddressSanitizer and
# UndefinedBehaviorSanitizer and runs it for a while (default 180 s), seeded with PDFs drawn by
# cairo (text, rules, a grid, an image, links, an outline) and a few broken ones.
# Usage: engine/import/fuzz/pdf_fuzz.sh [seconds] [work-dir]
# Needs clang-16 and libclang-rt-16-dev (Debian; clang 14 cannot compile libstdc++ 12's
# std::expected), poppler's core headers and python3-cairo.
set -euo pipefail
seconds=${1:-180}
work=${2:-/tmp/quorvello-pdf-fuzz}
root=$(cd "$(dirname "$0")/../../.." && pwd)
mkdir -p "$work/corpus"

# libstdc++ 12 only offers std::expected when __cpp_concepts says C++20 concepts in full, which
# clang 16 implements without saying so.
flags=(-std=c++2b -O1 -g -fsanitize=fuzzer,address,undefined -fno-omit-frame-pointer
  -Wno-builtin-macro-redefined -U__cpp_concepts -D__cpp_concepts=202002L)
# poppler is built without the type information the vptr check needs.
flags+=(-fno-sanitize=vptr -I"$root" $(pkg-config --cflags poppler))
sources=("$root"/engine/jobs/{error,cancellation_token}.cpp
  "$root"/engine/text/{utf8,plain_text_escape}.cpp
  "$root"/engine/pdf/{runtime,pdf_document,xref_guard,page_material,text_lines,outline_links}.cpp
  "$root"/engine/import/pdf_layout.cpp
  "$root"/engine/import/fuzz/pdf_import_fuzz.cpp)
clang++-16 "${flags[@]}" "${sources[@]}" $(pkg-config --libs poppler) -lpthread \
  -o "$work/pdf_import_fuzz"

/usr/bin/python3 - "$work/corpus" <<'PY'
import cairo, sys, os
folder = sys.argv[1]
def draw(name, paint, pages=1):
    path = os.path.join(folder, name)
    surface = cairo.PDFSurface(path, 300, 400)
    cr = cairo.Context(surface)
    for page in range(pages):
        paint(cr, page)
        cr.show_page()
    surface.finish()
def text(cr, page):
    cr.select_font_face("DejaVu Sans")
    cr.set_font_size(11)
    for row, line in enumerate(["Heading", "1. Scope", "Contents ..... 2", "中文 text", "2 / 2"]):
        cr.move_to(20, 30 + row * 40 + page * 5)
        cr.show_text(line)
def grid(cr, page):
    cr.set_line_width(0.8)
    for i in range(4):
        cr.move_to(20, 40 + i * 20); cr.line_to(200, 40 + i * 20)
        cr.move_to(20 + i * 60, 40); cr.line_to(20 + i * 60, 100)
    cr.stroke()
    text(cr, page)
def image(cr, page):
    pixels = cairo.ImageSurface(cairo.FORMAT_RGB24, 16, 16)
    cr.rectangle(30, 30, 100, 60); cr.clip()
    cr.scale(8, 8); cr.set_source_surface(pixels, 0, 0); cr.paint()
def links(cr, page):
    cr.tag_begin(cairo.TAG_LINK, "uri='https://example.org/(x)'"); cr.move_to(20, 20)
    cr.show_text("link"); cr.tag_end(cairo.TAG_LINK)
    cr.tag_begin(cairo.TAG_LINK, "page=2"); cr.move_to(20, 50); cr.show_text("page two")
    cr.tag_end(cairo.TAG_LINK)
draw("text.pdf", text, 2)
draw("grid.pdf", grid)
draw("image.pdf", image)
draw("links.pdf", links, 2)
with open(os.path.join(folder, "grid.pdf"), "rb") as f:
    data = f.read()
with open(os.path.join(folder, "truncated.pdf"), "wb") as f:
    f.write(data[: len(data) // 2])
PY

cd "$work"
./pdf_import_fuzz -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=2048 \
  -timeout=10 -print_final_stats=1 corpus
