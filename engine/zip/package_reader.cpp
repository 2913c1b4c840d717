/*
 * Reads the taken parts of a ZIP-based Office package as UTF-8 text, within a profile's limits.
 * guarded_read checks the input size, the start bytes and the end record, then feeds the input to
 * an EntryWalker in 1 KiB slices and checks the cancellation token between slices. PartCollector
 * receives each entry, inflates the taken ones through PartInflater and stores their text. After
 * the walk, the first recorded failure decides the message; after that come walk damage, an entry
 * count that differs from the end record, and a missing or empty required part. read_package turns
 * an allocation failure anywhere into the profile's unexplained message.
 */
#include "engine/zip/package_reader.h"

#include "engine/jobs/result.h"
#include "engine/text/utf8.h"
#include "engine/zip/end_record.h"
#include "engine/zip/entry_walker.h"
#include "engine/zip/part_inflater.h"

#include <algorithm>
#include <new>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <utility>

namespace quorvello::zip {

namespace {

constexpr std::size_t kSliceSize = 1024;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

enum class ReadFailure { Damaged, TooLarge };

/// Takes the profile's parts out of the entries the walk meets, enforcing the entry count,
/// unique names and the inflated-size limits. Only the first recorded failure counts.
class PartCollector final : public EntryHandler {
public:
    explicit PartCollector(const PackageProfile &profile) : m_profile(profile) {}

    bool on_entry(const LocalHeader &header) override {
        // Every entry counts, taken or not, and a repeated name is damage even when the part is
        // not taken.
        ++m_entries;
        if (m_entries > m_profile.entry_limit || !m_names.insert(header.name).second) {
            record(ReadFailure::Damaged);
            return false;
        }
        if (!m_profile.takes(header.name)) {
            return false;
        }
        // Sizes that only follow the data are not declared here; the running total guards them.
        if (!header.sizes_follow_data() && header.uncompressed_size > m_profile.inflated_limit) {
            record(ReadFailure::TooLarge);
            return false;
        }
        // Encrypted content would come out as noise, not as the document: refuse it as unsupported.
        if ((header.method != 0 && header.method != 8) || header.encrypted()) {
            record(ReadFailure::Damaged);
            return false;
        }
        m_current_name = header.name;
        m_current_text.clear();
        if (!header.sizes_follow_data()) {
            // One allocation for an honest entry; the running total still guards a dishonest one.
            m_current_text.reserve(static_cast<std::size_t>(
                std::min(header.uncompressed_size, m_profile.inflated_limit - m_total)));
        }
        // A fresh inflater is made for each taken entry; on_data and on_entry_end act only while
        // one is set.
        m_inflater.emplace(header.method == 0 ? PartInflater::Method::Stored
                                              : PartInflater::Method::Deflate);
        return true;
    }

    void on_data(std::span<const std::uint8_t> data) override {
        if (m_failure || !m_inflater) {
            return;
        }
        // Each inflated chunk is counted before it is kept, so the limit covers all taken parts
        // together, including bit-3 entries whose sizes were never declared.
        const bool ok = m_inflater->feed(data, [this](std::span<const std::uint8_t> chunk) {
            m_total += chunk.size();
            if (m_total > m_profile.inflated_limit) {
                record(ReadFailure::TooLarge);
                return false;
            }
            m_current_text.append(chunk.begin(), chunk.end());
            return true;
        });
        // If the sink recorded TooLarge first, that failure stands, because record keeps only the
        // first failure.
        if (!ok) {
            record(ReadFailure::Damaged);
        }
    }

    void on_entry_end() override {
        if (m_failure || !m_inflater) {
            return;
        }
        const bool complete = m_inflater->complete();
        m_inflater.reset();
        if (!complete || !text::is_valid_utf8(m_current_text)) {
            record(ReadFailure::Damaged);
            return;
        }
        // A leading UTF-8 byte order mark is dropped so the stored text starts at its first
        // character.
        if (std::string_view(m_current_text).starts_with(kByteOrderMark)) {
            m_current_text.erase(0, kByteOrderMark.size());
        }
        // Spare capacity of a finished part is not counted by the running total: give it back.
        m_current_text.shrink_to_fit();
        // No existing name can be met here, since on_entry refuses duplicate names.
        m_parts.insert_or_assign(std::move(m_current_name), std::move(m_current_text));
        m_current_text = {};
    }

    [[nodiscard]] bool failed() const override { return m_failure.has_value(); }
    [[nodiscard]] std::optional<ReadFailure> failure() const { return m_failure; }
    [[nodiscard]] std::size_t entries() const { return m_entries; }
    [[nodiscard]] PartMap take_parts() { return std::move(m_parts); }

private:
    // Only the first failure is kept, so TooLarge followed by Damaged still reports too large.
    void record(ReadFailure failure) {
        if (!m_failure) {
            m_failure = failure;
        }
    }

    const PackageProfile &m_profile;
    std::size_t m_entries = 0;
    std::unordered_set<std::string> m_names;
    std::uint64_t m_total = 0;
    std::optional<PartInflater> m_inflater;
    std::string m_current_name;
    std::string m_current_text;
    std::optional<ReadFailure> m_failure;
    PartMap m_parts;
};

jobs::Error failure_of(const PackageProfile &profile, ReadFailure failure) {
    return jobs::Error::failure(std::string(
        failure == ReadFailure::TooLarge ? profile.too_large_message : profile.damaged_message));
}

jobs::Error damaged(const PackageProfile &profile) {
    return failure_of(profile, ReadFailure::Damaged);
}

bool has_required_parts(const PackageProfile &profile, const PartMap &parts) {
    return std::ranges::all_of(profile.required_parts, [&](const std::string &name) {
        const auto found = parts.find(name);
        return found != parts.end() && !found->second.empty();
    });
}

/// The token's error (cancelled, or a passed deadline's time-out), success without a token.
std::expected<void, jobs::Error> check(const jobs::CancellationToken *token) {
    // A null token means the read cannot be cancelled.
    return token != nullptr ? token->check() : std::expected<void, jobs::Error>();
}

std::expected<PartMap, jobs::Error> guarded_read(std::span<const std::uint8_t> bytes,
                                                 const PackageProfile &profile,
                                                 const jobs::CancellationToken *token) {
    TRY(check(token));
    if (bytes.size() > profile.input_limit) {
        return std::unexpected(jobs::Error::failure(std::string(profile.input_size_message)));
    }
    // 22 bytes is the size of the smallest end record, so shorter input cannot be a package.
    if (profile.requires_pk_start && (bytes.size() < 22 || bytes[0] != 'P' || bytes[1] != 'K')) {
        return std::unexpected(damaged(profile));
    }
    const auto end_record = find_end_record(bytes);
    // The end record is checked before the walk, so the entry limit and the entry count are
    // settled up front.
    if (!end_record || !end_record_acceptable(*end_record, profile.entry_limit)) {
        return std::unexpected(damaged(profile));
    }

    PartCollector collector(profile);
    EntryWalker walker(bytes, collector);
    // Slicing lets the token be checked every 1,024 bytes; for example, 2,500 bytes are walked up
    // to 1,024, then 2,048, then 2,500.
    for (std::size_t available = 0; available < bytes.size() && !walker.done();) {
        available = std::min(bytes.size(), available + kSliceSize);
        walker.advance(available);
        if (collector.failed() || walker.damaged()) {
            break;
        }
        TRY(check(token));
    }
    if (!collector.failed() && !walker.damaged()) {
        walker.finish();
    }
    if (const auto failure = collector.failure()) {
        return std::unexpected(failure_of(profile, *failure));
    }
    // The walk must meet exactly as many local headers as the end record declares.
    if (walker.damaged() || collector.entries() != end_record->total_entries) {
        return std::unexpected(damaged(profile));
    }
    PartMap parts = collector.take_parts();
    // For DOCX the required parts are word/document.xml and [Content_Types].xml, and each must
    // hold text.
    if (!has_required_parts(profile, parts)) {
        return std::unexpected(damaged(profile));
    }
    return parts;
}

} // namespace

std::expected<PartMap, jobs::Error> read_package(std::span<const std::uint8_t> bytes,
                                                 const PackageProfile &profile,
                                                 const jobs::CancellationToken *token) {
    try {
        return guarded_read(bytes, profile, token);
    } catch (const std::bad_alloc &) {
        return std::unexpected(jobs::Error::failure(std::string(profile.unexplained_message)));
    }
}

std::expected<PartMap, jobs::Error> docx_parts(std::span<const std::uint8_t> bytes,
                                               const jobs::CancellationToken *token) {
    return read_package(bytes, docx_profile(), token);
}

std::expected<PartMap, jobs::Error> office_parts(std::span<const std::uint8_t> bytes,
                                                 OfficeKind kind,
                                                 const jobs::CancellationToken *token) {
    return read_package(bytes, office_profile(kind), token);
}

} // namespace quorvello::zip
