// libFuzzer target for the guarded package reader. The first byte picks the profile (DOCX,
// XLSX, PPTX); the rest is the package. Beyond what the sanitizers catch, it checks the
// reader's promises: a failure is one of the profile's sentences, and a success holds only
// taken parts of valid UTF-8 within the inflated limit.

#include "engine/text/utf8.h"
#include "engine/zip/package_reader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

namespace {

using namespace quorvello::zip;

void require(bool promise) {
    if (!promise) {
        std::abort();
    }
}

const PackageProfile &pick(std::uint8_t selector) {
    switch (selector % 3) {
    case 0:
        return docx_profile();
    case 1:
        return office_profile(OfficeKind::Xlsx);
    default:
        return office_profile(OfficeKind::Pptx);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const PackageProfile &profile = pick(data[0]);
    const std::span<const std::uint8_t> bytes(data + 1, size - 1);
    const auto result = read_package(bytes, profile);
    if (!result) {
        const auto &message = result.error().message;
        require(message == profile.damaged_message || message == profile.too_large_message ||
                message == profile.input_size_message || message == profile.unexplained_message);
        return 0;
    }
    std::uint64_t total = 0;
    for (const auto &[name, text] : *result) {
        require(profile.takes(name));
        require(quorvello::text::is_valid_utf8(text));
        total += text.size();
    }
    require(total <= profile.inflated_limit);
    for (const auto &required : profile.required_parts) {
        require(result->contains(required) && !result->at(required).empty());
    }
    return 0;
}
