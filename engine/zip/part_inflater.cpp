/*
 * Feeds one ZIP entry's stored or raw-DEFLATE data through in pieces and hands the output to a
 * sink in chunks of at most kChunkSize bytes. Only the Deflate method sets up a z_stream. feed
 * sends each piece to feed_stored or feed_deflate, and the first false result sets m_failed, so
 * every later feed returns false at once. Once m_ended marks the end of the DEFLATE stream,
 * further data is accepted and dropped. complete then reports whether the data fed so far forms a
 * whole entry.
 */
#include "engine/zip/part_inflater.h"

#include <algorithm>
#include <array>
#include <limits>
#include <new>

namespace quorvello::zip {

namespace {

// This bounds both the size of each sink call and the stack buffer in feed_deflate.
constexpr std::size_t kChunkSize = 16 * 1024;

} // namespace

// inflateEnd frees the state that inflateInit2 allocated. This deleter only ever owns streams
// whose init succeeded.
void PartInflater::StreamDeleter::operator()(z_stream *stream) const {
    inflateEnd(stream);
    delete stream;
}

// For Stored, m_stream stays null; feed_stored never touches it. If init fails, m_failed makes
// every feed and complete return false.
PartInflater::PartInflater(Method method) : m_method(method) {
    if (method != Method::Deflate) {
        return;
    }
    // make_unique value-initialises the z_stream, so its allocator fields are null and zlib uses
    // its defaults.
    auto stream = std::make_unique<z_stream>();
    // Negative window bits: a raw DEFLATE stream, as ZIP stores it.
    if (inflateInit2(stream.get(), -MAX_WBITS) != Z_OK) {
        m_failed = true;
        return;
    }
    // Ownership moves to the inflateEnd deleter only after a successful init; on failure the plain
    // unique_ptr just deletes the struct.
    m_stream.reset(stream.release());
}

bool PartInflater::feed(std::span<const std::uint8_t> data, const ChunkSink &sink) {
    if (m_failed) {
        return false;
    }
    if (data.empty() || m_ended) {
        return true;
    }
    // Counting input lets complete tell an empty entry from a DEFLATE stream that started but
    // never finished.
    m_consumed += data.size();
    const bool ok = m_method == Method::Stored ? feed_stored(data, sink) : feed_deflate(data, sink);
    m_failed = !ok;
    return ok;
}

bool PartInflater::complete() const {
    if (m_failed) {
        return false;
    }
    // Stored data is complete whenever nothing failed. DEFLATE data is complete only after
    // Z_STREAM_END, or when no byte was ever fed.
    return m_method == Method::Stored || m_ended || m_consumed == 0;
}

bool PartInflater::feed_stored(std::span<const std::uint8_t> data, const ChunkSink &sink) {
    while (!data.empty()) {
        // Hands out subspans of the input without copying; 40,000 bytes become sink calls of
        // 16,384, 16,384 and 7,232.
        const std::size_t take = std::min(kChunkSize, data.size());
        if (!sink(data.first(take))) {
            return false;
        }
        data = data.subspan(take);
    }
    return true;
}

bool PartInflater::feed_deflate(std::span<const std::uint8_t> data, const ChunkSink &sink) {
    std::array<std::uint8_t, kChunkSize> chunk{};
    z_stream &stream = *m_stream;
    while (!data.empty()) {
        const std::size_t piece =
            std::min<std::size_t>(data.size(), std::numeric_limits<uInt>::max());
        stream.next_in = const_cast<Bytef *>(data.data());
        stream.avail_in = static_cast<uInt>(piece);
        // Inflate is called again while input remains, or while the last call filled the whole
        // output buffer and more output may be pending.
        do {
            stream.next_out = chunk.data();
            stream.avail_out = static_cast<uInt>(chunk.size());
            const int status = inflate(&stream, Z_NO_FLUSH);
            const std::size_t produced = chunk.size() - stream.avail_out;
            // Z_BUF_ERROR only means no progress was possible with these buffers. Any other error
            // status, such as corrupt data, fails the entry.
            if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) {
                return false;
            }
            // Output goes to the sink before the end check so the last bytes of the stream are not
            // lost.
            if (produced > 0 && !sink(std::span<const std::uint8_t>(chunk.data(), produced))) {
                return false;
            }
            // Anything left in this piece, and every later feed, is ignored once the stream has
            // ended.
            if (status == Z_STREAM_END) {
                m_ended = true;
                return true;
            }
            if (status == Z_BUF_ERROR && produced == 0) {
                break; // needs more input than this piece holds
            }
        } while (stream.avail_in > 0 || stream.avail_out == 0);
        // Advances past exactly the bytes inflate consumed.
        data = data.subspan(piece - stream.avail_in);
        // Input can remain here only after the break above, when inflate made no progress with
        // data still available; that counts as failure.
        if (stream.avail_in > 0) {
            return false;
        }
    }
    return true;
}

} // namespace quorvello::zip
