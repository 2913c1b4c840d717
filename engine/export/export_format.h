#pragma once

#include "engine/jobs/cancellation_token.h"
#include "engine/jobs/error.h"
#include "engine/jobs/job_context.h"
#include "engine/jobs/progress.h"
#include "engine/render/preview.h"
#include "engine/render/writer_images.h"

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorvello::exports {

/// Largest export the program hands on (16 MiB).
inline constexpr std::size_t kMaxOutputBytes = 16 * 1'048'576;
inline constexpr std::string_view kOutputTooLargeMessage = "Output exceeds 16 MiB.";
inline constexpr std::string_view kUnsupportedFormatMessage = "Choose a supported output format.";

/// Warning sentences without duplicates, in first-seen order.
class WarningList {
public:
    /// Adds `sentence` unless it is already present.
    void add(std::string_view sentence);
    void add_all(std::span<const std::string> sentences);
    [[nodiscard]] const std::vector<std::string> &items() const { return m_items; }
    [[nodiscard]] std::vector<std::string> take() { return std::move(m_items); }

private:
    std::vector<std::string> m_items;
};

/// What every format writer answers: the file's bytes, its warnings (distinct, first-seen
/// order) and, for paginated formats only, the page count.
struct ExportResult {
    std::vector<std::uint8_t> bytes;
    std::vector<std::string> warnings;
    std::optional<int> page_count;
};

/// Typesets one equation as an Office Math fragment (`<m:oMath>`…), or fails with a sentence.
/// The host builds it on its math engine; without it equations stay TeX source.
using OfficeMathFunction =
    std::function<std::expected<std::string, std::string>(std::string_view tex, bool display)>;

/// Typesets one equation as an SVG fragment (the preview's typesetter), or fails with a
/// sentence. The HTML export draws equations with it; without it equations stay TeX source.
using SvgMathFunction =
    std::function<std::expected<std::string, std::string>(std::string_view tex, bool display)>;

/// Typesets one equation as an SVG drawing measured in points (12 units per em, the drawing's
/// width and height in points), or fails with a sentence. The PDF export draws equations with
/// it as vectors; without it equations stay TeX source.
using VectorMathFunction = std::function<std::expected<render::RenderedEquation, std::string>(
    std::string_view tex, bool display)>;

/// The PDF font's two TrueType files: weight 400 (also used for emphasis) and weight 700.
struct PdfFontFiles {
    std::vector<std::uint8_t> regular;
    std::vector<std::uint8_t> bold;
};

/// Hands over the PDF font's files, or nothing when this program does not carry them. The
/// PDF export calls it at most once per process (the faces are loaded once and kept).
using PdfFontSource = std::function<std::optional<PdfFontFiles>()>;

/// The empty equation function, for writer contexts made without one.
[[nodiscard]] const SvgMathFunction &no_svg_math();
/// The empty vector equation function, for writer contexts made without one.
[[nodiscard]] const VectorMathFunction &no_vector_math();
/// The empty font source, for writer contexts made without one.
[[nodiscard]] const PdfFontSource &no_pdf_fonts();

struct ExportOptions;

/// Gives an export its equation functions (office_math, svg_math and vector_math) on one
/// typesetter that the function keeps or that outlives it (add_export_math of export_math.h).
using ExportMath = std::function<void(ExportOptions &)>;

/// How the export task runs.
struct ExportOptions {
    using SvgMathFunction = exports::SvgMathFunction;

    /// The caller's Cancel button (or its job's token); may be null. The export runs on the
    /// caller's thread and checks it at every step boundary.
    const jobs::CancellationToken *signal = nullptr;
    /// "A4" or "LETTER" (paginated formats).
    std::string paper = "A4";
    /// Receives progress sentences on the caller's thread; may be empty.
    jobs::ProgressCallback progress;
    /// Equations for formats that render them; may be empty.
    OfficeMathFunction office_math;
    /// Reads the relative pictures a text names (the host's `read_writer_images` reader). When
    /// set, every format except "md" gets its relative images inlined as data URLs before it is
    /// written (at most 16 images, 750,000 bytes each); "md" is written unchanged. A failure of
    /// the reader fails the export with the reader's sentence. May be empty.
    render::WriterImageReader read_images;
    /// Typesets one equation as an SVG fragment (the preview's typesetter); the HTML export draws
    /// equations with it. Empty: equations stay TeX source.
    SvgMathFunction svg_math;
    /// Typesets one equation as a drawing in points; the PDF export draws equations with it.
    /// Empty: equations stay TeX source.
    VectorMathFunction vector_math;
    /// The PDF font (PDF and PNG pages). Empty: the source the program installed at start-up
    /// (install_pdf_fonts() of pdf_font_source.h) is used.
    PdfFontSource pdf_fonts;
};

/// What a format writer gets besides the text: the job (cancellation checks at its step
/// boundaries, progress sentences) and the paper.
struct WriterContext {
    const jobs::JobContext &job;
    std::string_view paper;
    /// Empty when no math engine is available.
    const OfficeMathFunction &office_math;
    /// Empty when no math engine is available.
    const SvgMathFunction &svg_math = no_svg_math();
    /// Empty when no math engine is available.
    const VectorMathFunction &vector_math = no_vector_math();
    /// Empty when the program carries no PDF font.
    const PdfFontSource &pdf_fonts = no_pdf_fonts();
};

/// A format writer: Markdown text in, one file out. Runs on the caller's thread; must check
/// `context.job.check()` at its step boundaries and never touch the file system.
using FormatWriter = std::expected<ExportResult, jobs::Error> (*)(std::string_view text,
                                                                  const WriterContext &context);

/// One row of the export format table. To add a format, write its writer in its own
/// `<format>_export.{h,cpp}` pair and add one row to the table in export_format.cpp.
struct ExportFormat {
    /// The format value ("docx", "md", …) as the export dialog and the command line name it.
    std::string_view format;
    /// The extension of the written file, without the dot.
    std::string_view extension;
    FormatWriter write;
};

/// Every format this build can write, in the export dialog's order.
[[nodiscard]] std::span<const ExportFormat> export_formats();

/// The table row of `format`, or null when this build cannot write it.
[[nodiscard]] const ExportFormat *find_export_format(std::string_view format);

/// Whether the writer of `format` draws equations through the options' typesetter functions
/// (office_math, svg_math or vector_math); the others never call them.
[[nodiscard]] bool format_typesets_equations(std::string_view format);

/// The notes shown before an export of `text` to `format` and merged into its warnings.
[[nodiscard]] std::vector<std::string> preflight(std::string_view text, std::string_view format);

/// The export task: fails with the signal's error when it is already raised; for every format
/// but "md", inlines the text's relative images through `options.read_images` when it is set
/// (the reader's failure fails the export with its sentence; a picture it cannot give stays as
/// written); runs the document budget check on that prepared text (its sentences unchanged);
/// runs the format's writer on the calling thread
/// under `signal` and a 60-second deadline ("Conversion timed out. Try a smaller document."
/// once it passes, noticed at the writer's next check; a writer that throws gives
/// "Conversion failed. Try another document."); refuses more than 16 MiB of output with "Output
/// exceeds 16 MiB."; answers the writer's warnings followed by the preflight notes of the
/// prepared text, without duplicates. An unknown format fails with "Choose a supported output
/// format.".
[[nodiscard]] std::expected<ExportResult, jobs::Error>
export_source(std::string_view text, std::string_view format, const ExportOptions &options);

} // namespace quorvello::exports
