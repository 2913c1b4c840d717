/*
 * Runs one text recognition in a separate worker process and turns its answer into a
 * RecognizedText or an error. The request is encoded once as a run of frames ending in Run. A
 * single poll loop then sends that buffer a piece at a time as the socket accepts it, and feeds
 * whatever arrives into a FrameReader. Each pass checks the cancellation signal and the time limit
 * first. The Wake eventfd cuts short a wait that would otherwise last up to kCheckInterval.
 * handle_answer decides, frame by frame, whether to keep waiting or return.
 */
#include "host/ocr/worker_recognizer.h"

#include "host/ocr/worker_process.h"
#include "host/ocr/worker_protocol.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quorvello::host::ocr {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using quorvello::ocr::RecognitionRequest;
using quorvello::ocr::RecognizedText;

/// How often the wait looks at the signal even without a wake-up: a step token's deadline
/// tells no listener.
constexpr auto kCheckInterval = 100ms;

// Wraps a sentence as a failed outcome, so each error path below is a single return.
std::unexpected<jobs::Error> failure(std::string_view message) {
    return std::unexpected(jobs::Error::failure(std::string(message)));
}

// Frames go out in a fixed order: Language, the optional Segmentation, Base, Image, the optional
// Crash, and Run last, because the worker treats Run as the end of the request.
std::string request_bytes(const WorkerSettings &settings, const RecognitionRequest &request) {
    std::string bytes = encode_frame(FrameType::Language, request.language);
    if (request.segmentation) {
        bytes += encode_frame(FrameType::Segmentation, *request.segmentation);
    }
    bytes += encode_frame(FrameType::Base, kModelBase);
    bytes += encode_frame(
        FrameType::Image,
        std::string_view(reinterpret_cast<const char *>(request.png.data()), request.png.size()));
    if (settings.request_crash) {
        bytes += encode_frame(FrameType::Crash, {});
    }
    bytes += encode_frame(FrameType::Run, {});
    return bytes;
}

/// An eventfd that a signal listener writes to, so that the wait wakes at once on Cancel. The
/// listener is removed before the descriptor is closed.
class Wake {
public:
    // If eventfd fails, m_fd is negative and no listener is added; the wait then polls only the
    // socket and notices a cancel within kCheckInterval.
    explicit Wake(const jobs::CancellationToken *signal)
        : m_fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)), m_signal(signal) {
        if (m_signal != nullptr && m_fd >= 0) {
            // The lambda captures only the descriptor number, and writing 1 makes the eventfd
            // readable. The descriptor must stay open until the listener is removed.
            m_listener = m_signal->add_listener([fd = m_fd] {
                const std::uint64_t one = 1;
                [[maybe_unused]] const ssize_t written = ::write(fd, &one, sizeof one);
            });
        }
    }
    // The listener is removed before close, so a late Cancel cannot write to a closed descriptor
    // or to one that has been reused.
    ~Wake() {
        if (m_signal != nullptr && m_fd >= 0) {
            m_signal->remove_listener(m_listener);
        }
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    Wake(const Wake &) = delete;
    Wake &operator=(const Wake &) = delete;

    [[nodiscard]] int fd() const { return m_fd; }

private:
    int m_fd;
    const jobs::CancellationToken *m_signal;
    jobs::CancellationToken::ListenerId m_listener = 0;
};

/// What one answer frame means for the wait: keep waiting, or the final outcome.
std::optional<std::expected<RecognizedText, jobs::Error>>
handle_answer(const Frame &frame, const RecognitionRequest &request) {
    // A Progress frame yields nullopt so the loop keeps reading. Every other frame type ends the
    // wait.
    switch (frame.type) {
    case FrameType::Progress:
        if (request.progress) {
            request.progress(frame.payload);
        }
        return std::nullopt;
    case FrameType::Error:
        return failure(frame.payload);
    case FrameType::Result: {
        // The payload splits at the first newline. For "87\nhello world", confidence is parsed
        // from "87" and text becomes "hello world". A payload with no newline is treated as a
        // crash.
        const std::size_t newline = frame.payload.find('\n');
        if (newline == std::string::npos) {
            return failure(jobs::kCrashedMessage);
        }
        RecognizedText answer;
        std::from_chars(frame.payload.data(), frame.payload.data() + newline, answer.confidence);
        answer.text = frame.payload.substr(newline + 1);
        return answer;
    }
    // Request frame types, or any unknown byte, coming back from the worker mean the peer is not
    // speaking the protocol.
    default:
        return failure(jobs::kCrashedMessage);
    }
}

} // namespace

WorkerSettings worker_settings_from_environment() {
    WorkerSettings settings;
    const char *crash = std::getenv(kTestCrashVariable);
    // Only the exact value "1" turns this on; "true", "yes" and an empty value leave it off.
    settings.request_crash = crash != nullptr && std::string_view(crash) == "1";
    return settings;
}

std::expected<RecognizedText, jobs::Error> recognize_in_worker(const WorkerSettings &settings,
                                                               const RecognitionRequest &request) {
    // An already raised signal returns before any process is started.
    if (request.signal != nullptr) {
        if (auto checked = request.signal->check(); !checked) {
            return std::unexpected(checked.error());
        }
    }
    // A missing worker is an installation fault, not the picture's: say which file is missing.
    if (settings.executable.empty() || ::access(settings.executable.c_str(), X_OK) != 0) {
        return failure(missing_worker_message(settings.executable));
    }
    // wake is declared before process, so it is destroyed after it. The listener therefore stays
    // in place for as long as the worker object exists.
    const Wake wake(request.signal);
    auto process = WorkerProcess::spawn(settings.executable, {}, worker_environment());
    if (!process) {
        return failure(quorvello::ocr::kRecognitionFailedMessage);
    }
    const std::string outgoing = request_bytes(settings, request);
    std::size_t sent = 0;
    FrameReader reader;
    // The time limit is counted from after spawning, so the time taken to start the worker is not
    // charged against it.
    const auto deadline = Clock::now() + settings.time_limit;
    char buffer[64 * 1024];
    while (true) {
        if (request.signal != nullptr) {
            if (auto checked = request.signal->check(); !checked) {
                return std::unexpected(checked.error());
            }
        }
        const auto now = Clock::now();
        if (now >= deadline) {
            return failure(jobs::kTimedOutMessage);
        }
        // For example, with 250 ms left the wait is 100 ms, and with 40 ms left it is 40 ms. The
        // wait never runs past the deadline.
        const auto wait = std::min<Clock::duration>(deadline - now, kCheckInterval);
        // POLLOUT is asked for only while unsent bytes remain. Otherwise a writable socket would
        // wake poll at once on every pass.
        pollfd fds[2] = {{process->socket(),
                          static_cast<short>(POLLIN | (sent < outgoing.size() ? POLLOUT : 0)), 0},
                         {wake.fd(), POLLIN, 0}};
        // Rounding up keeps a wait of 0.4 ms at 1 ms rather than 0, which would make poll return
        // at once and spin.
        const int timeout =
            static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(wait).count());
        // An interrupted poll is treated like a timeout: the loop goes round and checks the signal
        // and deadline again.
        if (::poll(fds, wake.fd() >= 0 ? 2 : 1, timeout) < 0 && errno != EINTR) {
            return failure(jobs::kCrashedMessage);
        }
        if (sent < outgoing.size() && (fds[0].revents & POLLOUT) != 0) {
            // MSG_NOSIGNAL turns a worker that has already exited into an EPIPE error here rather
            // than a SIGPIPE that would end the host. A partial write just advances `sent`.
            const ssize_t written = ::send(process->socket(), outgoing.data() + sent,
                                           outgoing.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (written > 0) {
                sent += static_cast<std::size_t>(written);
            } else if (errno != EAGAIN && errno != EINTR) {
                return failure(jobs::kCrashedMessage);
            }
        }
        // POLLHUP and POLLERR are included so that a worker which exits with nothing left to read
        // still wakes the loop. The recv then returns 0 or fails.
        if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            const ssize_t got = ::recv(process->socket(), buffer, sizeof buffer, MSG_DONTWAIT);
            if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) {
                // The worker ended without its final answer: it crashed or was killed.
                return failure(jobs::kCrashedMessage);
            }
            if (got > 0) {
                reader.append(std::string_view(buffer, static_cast<std::size_t>(got)));
            }
            // One read may hold several frames, or only part of one. Whole frames are handled in
            // order, the first Result or Error ends the call, and a partial frame waits in the
            // reader for more bytes.
            while (auto frame = reader.next()) {
                if (auto outcome = handle_answer(*frame, request)) {
                    return std::move(*outcome);
                }
            }
            // Checked after draining, so that answer frames already complete before an oversized
            // frame are still handled.
            if (reader.broken()) {
                return failure(jobs::kCrashedMessage);
            }
        }
    }
}

quorvello::ocr::TextRecognizer worker_recognizer(WorkerSettings settings) {
    // The settings are moved into the closure, so every call of the returned recogniser uses this
    // one copy.
    return [settings = std::move(settings)](const RecognitionRequest &request) {
        return recognize_in_worker(settings, request);
    };
}

} // namespace quorvello::host::ocr
