#pragma once

#include <string>
#include <string_view>

namespace quorvello::jobs {

/// The sentence every step that notices a raised cancellation token fails with.
inline constexpr std::string_view kCancelledMessage = "Conversion cancelled.";
/// The sentence of a step or job that threw instead of answering.
inline constexpr std::string_view kCrashedMessage = "Conversion failed. Try another document.";

/// What kind of failure an Error is: an ordinary failure carrying a sentence for the
/// user, an abort because the conversion was cancelled, or a picture in which text recognition
/// found nothing to read (its caller may carry on, as a scanned page does).
enum class ErrorKind { Failure, Cancelled, NoReadableText };

/// The failure value of every engine step (`std::expected<T, Error>`): conversion, preview,
/// images and equations alike, so a step's error passes through its callers unchanged.
/// `Error{"sentence"}` is an ordinary failure; a cancellation is its own kind so that callers
/// never report it as an ordinary failure.
struct Error {
    /// The user-facing sentence, shown unchanged.
    std::string message;
    ErrorKind kind = ErrorKind::Failure;

    /// An ordinary failure with the given user-facing sentence.
    [[nodiscard]] static Error failure(std::string message);
    /// The cancellation error; its message is always "Conversion cancelled.".
    [[nodiscard]] static Error cancelled();
    /// A picture with no readable text; shown like an ordinary failure.
    [[nodiscard]] static Error no_readable_text(std::string message);

    [[nodiscard]] bool is_cancelled() const { return kind == ErrorKind::Cancelled; }
    [[nodiscard]] bool is_no_readable_text() const { return kind == ErrorKind::NoReadableText; }

    friend bool operator==(const Error &, const Error &) = default;
};

} // namespace quorvello::jobs
