#pragma once

#include "engine/export/docx_export.h"
#include "engine/markdown/token.h"

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace quorvello::exports {

/// One list's numbering: abstract definition and instance share `id`; one level at `level`.
struct DocxList {
    int id = 0;
    int level = 0;
    bool ordered = false;
    std::int64_t start = 1;
};

/// One embedded picture.
struct DocxFigure {
    int number = 0;
    bool png = true;
    std::vector<std::uint8_t> bytes;
};

/// What the body pass produces: the body XML and what the other parts must declare.
struct DocxBody {
    std::string xml;
    std::vector<DocxList> lists;
    std::vector<DocxFigure> figures;
};

/// The body pass over the parsed tokens of one document (see build_docx_entries).
[[nodiscard]] std::expected<DocxBody, jobs::Error>
write_docx_body(std::span<const markdown::Token> tokens, const DocxEquationFunction *equation,
                const jobs::JobContext *job);

} // namespace quorvello::exports
