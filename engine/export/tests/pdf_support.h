#pragma once

// What the PDF tests share: the prepared font files the app packs, one export call, and the
// real PDF tools (qpdf, poppler-utils) run on a written copy.
#include "engine/export/export_format.h"
#include "engine/export/pdf_export.h"
#include "engine/export/tests/build_pdf_fonts.h"
#include "engine/jobs/cancellation_token.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace quorvello::exports::pdf_tests {

/// The prepared faces.
inline const PdfFontSource &font_source() {
    static const PdfFontSource source = build_pdf_font_files;
    return source;
}

/// The `pdf` writer on `text`, as the export task runs it.
inline std::expected<ExportResult, jobs::Error>
export_pdf(std::string_view text, std::string_view paper = "A4",
           const VectorMathFunction &math = no_vector_math()) {
    const jobs::CancellationToken token;
    const jobs::JobContext job(token, nullptr);
    const WriterContext context{job,           paper, OfficeMathFunction(),
                                no_svg_math(), math,  font_source()};
    return write_pdf(text, context);
}

/// A file in a fresh temporary folder that is removed with the object.
class TempFile {
public:
    explicit TempFile(std::string_view name) {
        std::string pattern = ::testing::TempDir() + "quorvello-pdf-XXXXXX";
        m_folder = ::mkdtemp(pattern.data()) != nullptr ? pattern : ::testing::TempDir();
        m_path = m_folder + "/" + std::string(name);
    }
    ~TempFile() {
        std::remove(m_path.c_str());
        ::rmdir(m_folder.c_str());
    }
    TempFile(const TempFile &) = delete;
    TempFile &operator=(const TempFile &) = delete;

    void write(const std::vector<std::uint8_t> &bytes) const {
        std::ofstream out(m_path, std::ios::binary);
        out.write(reinterpret_cast<const char *>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }
    [[nodiscard]] const std::string &path() const { return m_path; }

private:
    std::string m_folder;
    std::string m_path;
};

/// Runs a shell command line and answers its standard output and exit status.
struct ToolRun {
    std::string output;
    int status = -1;
};

inline ToolRun run_tool(const std::string &command) {
    ToolRun run;
    std::unique_ptr<FILE, int (*)(FILE *)> pipe(::popen((command + " 2>&1").c_str(), "r"),
                                                ::pclose);
    if (!pipe) {
        return run;
    }
    std::array<char, 4096> buffer{};
    std::size_t read = 0;
    while ((read = std::fread(buffer.data(), 1, buffer.size(), pipe.get())) > 0) {
        run.output.append(buffer.data(), read);
    }
    const int status = ::pclose(pipe.release());
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

/// The PDF written out and checked by `tool`, a command line in which "{}" stands for the
/// file's path (appended when absent).
inline ToolRun tool_on(std::string tool, const std::vector<std::uint8_t> &pdf) {
    const TempFile file("export.pdf");
    file.write(pdf);
    const std::string quoted = "'" + file.path() + "'";
    if (const auto at = tool.find("{}"); at != std::string::npos) {
        tool.replace(at, 2, quoted);
    } else {
        tool += " " + quoted;
    }
    if (const char *keep = std::getenv("QUORVELLO_KEEP_PDF")) {
        std::ofstream(keep, std::ios::binary)
            .write(reinterpret_cast<const char *>(pdf.data()),
                   static_cast<std::streamsize>(pdf.size()));
    }
    return run_tool(tool);
}

} // namespace quorvello::exports::pdf_tests
