#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorvello::zip {

/// Which Office package an `office_parts` read expects.
enum class OfficeKind { Xlsx, Pptx };

/// Which parts a profile takes out of a package.
enum class PartSet { Docx, Xlsx, Pptx };

/// The limits, parts and messages of one kind of guarded package read.
struct PackageProfile {
    std::size_t input_limit = 0;
    bool requires_pk_start = false;
    std::size_t entry_limit = 0;
    std::uint64_t inflated_limit = 0;
    PartSet parts = PartSet::Docx;
    std::vector<std::string> required_parts;
    std::string_view input_size_message;
    std::string_view too_large_message;
    std::string_view damaged_message;
    /// Shown when the read fails without a message of its own (it ran out of memory).
    std::string_view unexplained_message;

    /// True when the entry of this exact (case-sensitive) name is taken.
    [[nodiscard]] bool takes(std::string_view name) const;
};

/// The DOCX profile: 2 MiB input, 256 entries, 1 MiB inflated, five named parts.
[[nodiscard]] const PackageProfile &docx_profile();

/// The Office profile for XLSX or PPTX: 8 MiB input, 2,048 entries, 4 MiB inflated.
[[nodiscard]] const PackageProfile &office_profile(OfficeKind kind);

} // namespace quorvello::zip
