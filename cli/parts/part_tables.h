#pragma once

#include "engine/export/export_format.h"
#include "engine/import/dispatch.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace quorvello::parts {

/// Changes whenever a table below changes shape; a part built for another layout is refused.
inline constexpr std::uint32_t kPartTableVersion = 1;

/// The build every part and program of one installation share (the project's version); a
/// part left behind by another version is refused.
inline constexpr std::string_view kPartBuild = QUORVELLO_PART_BUILD;

/// What every table starts with, checked before any other member is read.
struct PartStamp {
    std::uint32_t version;
    std::string_view build;
};

/// The PDF reader part (poppler): the import kind table's "pdf" row. Its entry keeps the
/// engine's promise and never throws: a failure inside is answered as the "Conversion failed."
/// error.
struct PdfReaderPartTable {
    PartStamp stamp;
    imports::KindImporter import_pdf;
};

/// The PDF writer part (pango, cairo, librsvg, fontconfig, and poppler to draw PNG pages): the
/// format table's "pdf" and "images" rows, never throwing like the reader's entry. Kept apart
/// from the reader, so reading a PDF loads half the libraries.
struct PdfWriterPartTable {
    PartStamp stamp;
    exports::FormatWriter write_pdf;
    exports::FormatWriter write_image_pages;
};

/// The math part (JavaScriptCore): an equation typesetter made from the MathJax script.
struct MathPartTable {
    PartStamp stamp;
    /// Keeps `script` and answers the function that equips exports with equations typeset on
    /// it (the typesetter loads on the first equation and lives as long as the function); an
    /// empty function when it could not be made.
    exports::ExportMath (*export_math)(std::string script) noexcept;
};

/// The publisher part (libcurl, OpenSSL): `quorvello publisher` on one request.
struct PublisherPartTable {
    PartStamp stamp;
    /// publisher::run_publisher_cli: its exit status; never throws.
    int (*run)(int argc, char **argv) noexcept;
};

/// The file of a part and the name of its table in it.
struct PartName {
    /// What the part makes possible, as a sentence starts it ("PDF reading").
    std::string_view ability;
    std::string_view file;
    std::string_view symbol;
};

inline constexpr PartName kPdfReaderPart{"PDF reading", "libquorvello-pdf-reader.so",
                                         "quorvello_pdf_reader_part"};
inline constexpr PartName kPdfWriterPart{"PDF writing", "libquorvello-pdf-writer.so",
                                         "quorvello_pdf_writer_part"};
inline constexpr PartName kMathPart{"Equation typesetting", "libquorvello-math.so",
                                    "quorvello_math_part"};
inline constexpr PartName kPublisherPart{"Publishing", "libquorvello-publisher.so",
                                         "quorvello_publisher_part"};

} // namespace quorvello::parts
