#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorvello::host::ocr {

/// The OCR worker's framed messages on its standard input and output. Each frame is one type
/// byte, the payload length as 4 bytes little-endian, then the payload.
///
/// Request (parent to worker), in any order, ended by `Run`:
///   Language "eng" | "eng+chi_sim", Segmentation (optional), Base (the models' asset folder,
///   "/ocr/"), Image (the PNG bytes), Crash (tests only, empty), Run (empty).
/// Answers (worker to parent): any number of Progress (a sentence), then one Result
/// ("<confidence>\n<text>") or Error (a sentence).
enum class FrameType : std::uint8_t {
    Language = 'L',
    Segmentation = 'S',
    Base = 'B',
    Image = 'I',
    Crash = 'X',
    Run = 'R',
    Progress = 'P',
    Result = 'T',
    Error = 'E',
};

/// The largest payload either side accepts; a longer frame is a broken peer.
inline constexpr std::size_t kMaxFramePayload = 64u << 20;

/// One frame's bytes.
[[nodiscard]] std::string encode_frame(FrameType type, std::string_view payload);

/// One decoded frame.
struct Frame {
    FrameType type;
    std::string payload;
};

/// Collects bytes as they arrive and hands out whole frames.
class FrameReader {
public:
    void append(std::string_view bytes) { m_buffer.append(bytes); }

    /// The next whole frame, if one has arrived; sets broken() and answers nothing for a frame
    /// longer than kMaxFramePayload.
    [[nodiscard]] std::optional<Frame> next();

    [[nodiscard]] bool broken() const { return m_broken; }

private:
    std::string m_buffer;
    std::size_t m_start = 0;
    bool m_broken = false;
};

/// Blocking helpers for the worker's side: write all of `bytes` to `fd`; read one frame from
/// `fd` (nothing at the end of input, on a read error or on a frame that is too long).
[[nodiscard]] bool write_all(int fd, std::string_view bytes);
[[nodiscard]] std::optional<Frame> read_frame(int fd);

} // namespace quorvello::host::ocr
