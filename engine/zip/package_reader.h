#pragma once

#include "engine/jobs/cancellation_token.h"
#include "engine/jobs/error.h"
#include "engine/zip/package_profile.h"

#include <cstdint>
#include <expected>
#include <map>
#include <span>
#include <string>

namespace quorvello::zip {

/// The parts taken from a package: part name to its text (strict UTF-8, without a leading
/// byte-order mark). A part that was not present is absent; an empty taken part maps to "".
using PartMap = std::map<std::string, std::string>;

/// Reads the DOCX parts `[Content_Types].xml`, `word/document.xml`, `word/styles.xml`,
/// `word/numbering.xml` and `word/_rels/document.xml.rels` out of untrusted bytes. Fails with
/// one sentence of the DOCX profile, or with the token's error (cancelled, or timed out at a
/// step token's deadline) checked before starting and after every 1,024-byte slice. Never returns a
/// partial map.
[[nodiscard]] std::expected<PartMap, jobs::Error>
docx_parts(std::span<const std::uint8_t> bytes, const jobs::CancellationToken *token = nullptr);

/// Reads the workbook, styles, relationships, shared strings and every worksheet (XLSX) or
/// the presentation, its relationships and every slide (PPTX). Same promises as docx_parts,
/// with the Office profile's limits and sentences.
[[nodiscard]] std::expected<PartMap, jobs::Error>
office_parts(std::span<const std::uint8_t> bytes, OfficeKind kind,
             const jobs::CancellationToken *token = nullptr);

/// The guarded read with an explicit profile (both functions above call this).
[[nodiscard]] std::expected<PartMap, jobs::Error>
read_package(std::span<const std::uint8_t> bytes, const PackageProfile &profile,
             const jobs::CancellationToken *token = nullptr);

} // namespace quorvello::zip
