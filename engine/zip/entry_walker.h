#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace quorvello::zip {

/// One local file header as met by the walk.
struct LocalHeader {
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint64_t compressed_size = 0;
    std::uint64_t uncompressed_size = 0;
    bool zip64 = false;
    /// UTF-8 when flag bit 11 is set, otherwise each byte read as Latin-1 (kept as UTF-8 here).
    std::string name;

    [[nodiscard]] bool encrypted() const { return (flags & 0x0001) != 0; }
    [[nodiscard]] bool sizes_follow_data() const { return (flags & 0x0008) != 0; }
    [[nodiscard]] bool utf8_name() const { return (flags & 0x0800) != 0; }
};

/// Receives what the walk finds, in file order.
class EntryHandler {
public:
    virtual ~EntryHandler() = default;
    /// A local header was met; answers whether the entry's data is wanted.
    virtual bool on_entry(const LocalHeader &header) = 0;
    /// The next piece of a wanted entry's stored or compressed data.
    virtual void on_data(std::span<const std::uint8_t> data) = 0;
    /// A wanted entry's data is complete.
    virtual void on_entry_end() = 0;
    /// True once the handler has recorded an error; the walk then goes no further.
    [[nodiscard]] virtual bool failed() const = 0;
};

/// Finds the local headers of a package in file order while its bytes arrive in slices. An
/// entry without flag bit 3 takes exactly the compressed size from its header; one with bit 3
/// runs to the next data descriptor, local header or central directory signature. The walk
/// ends at the central directory or end record.
class EntryWalker {
public:
    EntryWalker(std::span<const std::uint8_t> input, EntryHandler &handler)
        : m_input(input), m_handler(handler) {}

    /// Goes as far as the first `available` bytes of the input allow.
    void advance(std::size_t available);

    /// Called once the whole input has been given: an entry or header cut short is damage.
    void finish();

    /// True once the walk met damage (a name that is not UTF-8, an entry running past the end).
    [[nodiscard]] bool damaged() const { return m_state == State::Damaged; }
    /// True when the walk reached the central directory or end record.
    [[nodiscard]] bool done() const { return m_state == State::Done; }

private:
    enum class State { Between, KnownSize, UntilSignature, Done, Damaged };

    bool step(std::size_t available);
    bool step_between(std::size_t available);
    bool step_known_size(std::size_t available);
    bool step_until_signature(std::size_t available);
    bool start_entry(std::size_t header_end);

    std::span<const std::uint8_t> m_input;
    EntryHandler &m_handler;
    State m_state = State::Between;
    std::size_t m_position = 0;
    bool m_wanted = false;
    bool m_zip64 = false;
    std::size_t m_data_start = 0;
    std::uint64_t m_data_end = 0;
    std::size_t m_fed = 0;
    std::size_t m_scan = 0;
};

} // namespace quorvello::zip
