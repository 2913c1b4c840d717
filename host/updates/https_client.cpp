/*
 * Wraps libcurl's easy interface for the update requests. open_request builds each handle with the
 * shared rules, and https_get, https_download and https_post_json each attach their own write
 * callback before a single curl_easy_perform. Answers either collect in a capped BodyReader or
 * stream through a FileWriter into a file descriptor, which also reports DownloadEvents and lets a
 * cancellation token stop the transfer through the progress callback. A callback signals failure
 * by returning a count that differs from the chunk's length, which makes curl abort. The caller
 * then checks the flags that callback left before curl's own code, to choose the failure sentence.
 */
#include "host/updates/https_client.h"

#include "platform/identity.h"

#include <curl/curl.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <mutex>

#include <unistd.h>

namespace quorvello::host::updates {
namespace {

// Lets unique_ptr release an easy handle with curl_easy_cleanup, so every early return frees it.
struct CurlDeleter {
    void operator()(CURL *curl) const { curl_easy_cleanup(curl); }
};
// Frees a whole header list built with curl_slist_append.
struct HeaderListDeleter {
    void operator()(curl_slist *list) const { curl_slist_free_all(list); }
};
using Curl = std::unique_ptr<CURL, CurlDeleter>;
using HeaderList = std::unique_ptr<curl_slist, HeaderListDeleter>;

// Built once on first use from the program's name and platform::kVersion, then shared by every
// handle.
const std::string &user_agent() {
    static const std::string agent = "Quorvello/" + std::string(platform::kVersion);
    return agent;
}

/// A handle with the rules every update request follows.
std::expected<Curl, std::string> open_request(const std::string &url,
                                              std::chrono::milliseconds timeout) {
    static std::once_flag global;
    // libcurl's global setup must not run concurrently or repeatedly; call_once runs it exactly
    // once even when requests start on several threads.
    std::call_once(global, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    Curl curl(curl_easy_init());
    if (!curl || !url.starts_with("https://")) {
        return std::unexpected(std::string("Update addresses must be HTTPS addresses."));
    }
    CURL *handle = curl.get();
    // Each option is set only while all earlier ones succeeded, so the chain stops at the first
    // failure and the handle is discarded below.
    bool ok = curl_easy_setopt(handle, CURLOPT_URL, url.c_str()) == CURLE_OK;
    ok = ok && curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https") == CURLE_OK;
    // Redirects are not followed, so a 3xx answer reaches the caller as its status and never leads
    // to another address.
    ok = ok && curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK;
    // Keeps curl from using signals for its timeouts, which matters when requests run off the main
    // thread.
    ok = ok && curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L) == CURLE_OK;
    // One limit for the whole exchange, connecting included; e.g. 30000 ms ends even a steady but
    // slow download after thirty seconds.
    ok = ok && curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count())) ==
                   CURLE_OK;
    ok = ok && curl_easy_setopt(handle, CURLOPT_USERAGENT, user_agent().c_str()) == CURLE_OK;
    ok = ok && curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK;
    // Value 2 requires the certificate to name the host being contacted, on top of the peer check
    // above.
    ok = ok && curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK;
    // The trust store: the system one unless the standard variables name another, as the curl
    // tool behaves and as the tests' own authority is added.
    if (const char *file = std::getenv("SSL_CERT_FILE"); file != nullptr && *file != '\0') {
        // Empty variables are skipped by the conditions, so only a named file or directory
        // replaces the default store.
        ok = ok && curl_easy_setopt(handle, CURLOPT_CAINFO, file) == CURLE_OK;
    }
    if (const char *dir = std::getenv("SSL_CERT_DIR"); dir != nullptr && *dir != '\0') {
        ok = ok && curl_easy_setopt(handle, CURLOPT_CAPATH, dir) == CURLE_OK;
    }
    if (!ok) {
        return std::unexpected(std::string("The update request could not be prepared."));
    }
    return curl;
}

// Failures of the transfer itself become one sentence: a timeout has its own wording, and any
// other code is named by curl's description.
std::string transfer_sentence(CURLcode code) {
    if (code == CURLE_OPERATION_TIMEDOUT) {
        return "The update server did not answer in time.";
    }
    return std::string("The update server could not be reached: ") + curl_easy_strerror(code) + ".";
}

// A failed transfer yields its sentence; otherwise the last answer's status. A non-2xx status is
// not a failure here, so callers decide what it means.
std::expected<long, std::string> finish(CURL *handle, CURLcode code) {
    if (code != CURLE_OK) {
        return std::unexpected(transfer_sentence(code));
    }
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    return status;
}

// Collects an answer in memory up to max_bytes; too_long marks that read_body refused a chunk,
// which separates an over-long answer from other write errors.
struct BodyReader {
    std::string body;
    std::size_t max_bytes = 0;
    bool too_long = false;
};

// Returning 0 instead of the chunk's length makes curl abort the transfer. E.g. with max_bytes
// 1000 and 900 held, a 200-byte chunk is refused whole and none of it is kept.
std::size_t read_body(char *data, std::size_t size, std::size_t count, void *user) {
    auto &reader = *static_cast<BodyReader *>(user);
    const std::size_t length = size * count;
    if (reader.body.size() + length > reader.max_bytes) {
        reader.too_long = true;
        return 0;
    }
    reader.body.append(data, length);
    return length;
}

// Shared by write_file and watch_token for one download. It holds the destination, the cap, the
// bytes written and whether Started went out, plus the flags https_download reads afterwards.
// events and token point at the caller's objects, which must outlive the transfer.
struct FileWriter {
    int fd = -1;
    std::uint64_t max_bytes = 0;
    std::uint64_t written = 0;
    bool started = false;
    bool too_long = false;
    bool write_failed = false;
    CURL *handle = nullptr;
    const std::function<void(const DownloadEvent &)> *events = nullptr;
    const jobs::CancellationToken *token = nullptr;

    void emit(const DownloadEvent &event) const {
        if (events != nullptr && *events) {
            (*events)(event);
        }
    }

    /// Started goes out with the first bytes, once the status and the length are known.
    bool start() {
        // Set first so start is not tried again on the next chunk; a refusal already ends the
        // transfer through write_file's 0.
        started = true;
        long status = 0;
        curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
        // Any other status, such as an error page, is refused before a byte reaches the file.
        if (status != 200) {
            return false;
        }
        curl_off_t announced = -1;
        curl_easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
        // -1 means no length was announced, and then only the received bytes count against the
        // cap.
        if (announced >= 0 && static_cast<std::uint64_t>(announced) > max_bytes) {
            too_long = true;
            return false;
        }
        emit({DownloadEvent::Kind::Started,
              announced >= 0 ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(announced))
                             : std::nullopt});
        return true;
    }
};

std::size_t write_file(char *data, std::size_t size, std::size_t count, void *user) {
    auto &writer = *static_cast<FileWriter *>(user);
    const std::size_t length = size * count;
    if (!writer.started && !writer.start()) {
        return 0;
    }
    // The chunk is counted before it is written, so the file never exceeds max_bytes; e.g. cap 100
    // with 90 written refuses a 20-byte chunk.
    if (writer.written + length > writer.max_bytes) {
        writer.too_long = true;
        return 0;
    }
    std::size_t done = 0;
    while (done < length) {
        // write may take fewer bytes than asked, so the loop writes the rest and retries a call
        // interrupted by a signal.
        const ssize_t wrote = ::write(writer.fd, data + done, length - done);
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        if (wrote <= 0) {
            writer.write_failed = true;
            return 0;
        }
        done += static_cast<std::size_t>(wrote);
    }
    writer.written += length;
    // Progress carries this chunk's length, not the running total.
    writer.emit({DownloadEvent::Kind::Progress, length});
    return length;
}

// curl's progress callback: a nonzero return aborts the transfer, so a raised token stops the
// download at curl's next progress call.
int watch_token(void *user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto &writer = *static_cast<FileWriter *>(user);
    return writer.token != nullptr && writer.token->is_raised() ? 1 : 0;
}

} // namespace

std::expected<HttpsAnswer, std::string>
https_get(const std::string &url, std::chrono::milliseconds timeout, std::size_t max_bytes) {
    auto curl = open_request(url, timeout);
    if (!curl) {
        return std::unexpected(curl.error());
    }
    BodyReader reader;
    reader.max_bytes = max_bytes;
    curl_easy_setopt(curl->get(), CURLOPT_WRITEFUNCTION, read_body);
    curl_easy_setopt(curl->get(), CURLOPT_WRITEDATA, &reader);
    const CURLcode code = curl_easy_perform(curl->get());
    // Checked before curl's code, since the refused chunk is what made curl fail with a write
    // error.
    if (reader.too_long) {
        return std::unexpected(std::string("The update server's answer is too long."));
    }
    auto status = finish(curl->get(), code);
    if (!status) {
        return std::unexpected(status.error());
    }
    return HttpsAnswer{*status, std::move(reader.body)};
}

std::expected<void, std::string>
https_download(const std::string &url, int fd, std::chrono::milliseconds timeout,
               std::uint64_t max_bytes, const std::function<void(const DownloadEvent &)> &events,
               const jobs::CancellationToken *token) {
    auto curl = open_request(url, timeout);
    if (!curl) {
        return std::unexpected(curl.error());
    }
    FileWriter writer{
        .fd = fd, .max_bytes = max_bytes, .handle = curl->get(), .events = &events, .token = token};
    curl_easy_setopt(curl->get(), CURLOPT_WRITEFUNCTION, write_file);
    curl_easy_setopt(curl->get(), CURLOPT_WRITEDATA, &writer);
    curl_easy_setopt(curl->get(), CURLOPT_XFERINFOFUNCTION, watch_token);
    curl_easy_setopt(curl->get(), CURLOPT_XFERINFODATA, &writer);
    // Progress callbacks run only with NOPROGRESS off; without it watch_token would never run and
    // the token could not stop a transfer.
    curl_easy_setopt(curl->get(), CURLOPT_NOPROGRESS, 0L);
    const CURLcode code = curl_easy_perform(curl->get());
    // Cancellation, size and disk failures also end in a curl error, so each is checked before
    // that code would hide it.
    if (token != nullptr && token->is_raised()) {
        return std::unexpected(std::string("The download was cancelled."));
    }
    if (writer.too_long) {
        return std::unexpected(std::string("The download is larger than an update can be."));
    }
    if (writer.write_failed) {
        return std::unexpected(std::string("The download could not be written to disk."));
    }
    // A refused redirect or an error page also ends the transfer early: its status says why.
    long status = 0;
    curl_easy_getinfo(curl->get(), CURLINFO_RESPONSE_CODE, &status);
    // 0 means no answer arrived, and then the curl code below explains why.
    if (status != 0 && status != 200) {
        return std::unexpected("The update server answered " + std::to_string(status) + ".");
    }
    if (code != CURLE_OK) {
        return std::unexpected(transfer_sentence(code));
    }
    // With no body write_file never ran start, so it runs here: a 200 answer still reports Started
    // before Finished.
    if (!writer.started && !writer.start()) {
        return std::unexpected(std::string("The update server answered an empty download."));
    }
    writer.emit({DownloadEvent::Kind::Finished, std::nullopt});
    return {};
}

std::expected<long, std::string> https_post_json(const std::string &url, const std::string &json,
                                                 std::chrono::milliseconds timeout) {
    auto curl = open_request(url, timeout);
    if (!curl) {
        return std::unexpected(curl.error());
    }
    // The header list must outlive curl_easy_perform; unique_ptr frees it on return.
    HeaderList headers(curl_slist_append(nullptr, "Content-Type: application/json"));
    BodyReader reader;
    // The answer is only read for its status, so its body is capped at 64 KiB.
    reader.max_bytes = 64 * 1024;
    curl_easy_setopt(curl->get(), CURLOPT_HTTPHEADER, headers.get());
    // curl does not copy POSTFIELDS, so json must stay alive through the perform; the explicit
    // size sends exactly json.size() bytes.
    curl_easy_setopt(curl->get(), CURLOPT_POSTFIELDS, json.c_str());
    curl_easy_setopt(curl->get(), CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(json.size()));
    curl_easy_setopt(curl->get(), CURLOPT_WRITEFUNCTION, read_body);
    curl_easy_setopt(curl->get(), CURLOPT_WRITEDATA, &reader);
    const CURLcode code = curl_easy_perform(curl->get());
    // The answer's body means nothing to the statistics run; a long one still has a status.
    if (reader.too_long) {
        // The transfer was aborted by the cap, but the status line had already arrived.
        long status = 0;
        curl_easy_getinfo(curl->get(), CURLINFO_RESPONSE_CODE, &status);
        return status;
    }
    return finish(curl->get(), code);
}

} // namespace quorvello::host::updates
