/*
 * Checks the frame encoding against a reader that is fed in pieces. Also checks that a declared
 * length over the limit stops the reader.
 */
#include "host/ocr/worker_protocol.h"

#include <gtest/gtest.h>

namespace quorvello::host::ocr {
namespace {

TEST(WorkerProtocol, FramesSurviveAnySplitOfTheStream) {
    const std::string stream = encode_frame(FrameType::Progress, "Recognizing text \xC2\xB7 7%") +
                               encode_frame(FrameType::Result, "91\nline one\n\nline two") +
                               encode_frame(FrameType::Run, "");
    // Every chunk size from one byte to the whole stream is tried, so headers and payloads get
    // split at every possible offset and the reader must put them back together.
    for (std::size_t chunk = 1; chunk <= stream.size(); ++chunk) {
        FrameReader reader;
        std::vector<Frame> frames;
        for (std::size_t at = 0; at < stream.size(); at += chunk) {
            reader.append(std::string_view(stream).substr(at, chunk));
            // Drains every complete frame after each append, since one chunk may finish several
            // frames.
            while (auto frame = reader.next()) {
                frames.push_back(std::move(*frame));
            }
        }
        ASSERT_EQ(frames.size(), 3u) << chunk;
        EXPECT_EQ(frames[0].type, FrameType::Progress);
        EXPECT_EQ(frames[0].payload, "Recognizing text \xC2\xB7 7%");
        EXPECT_EQ(frames[1].payload, "91\nline one\n\nline two");
        EXPECT_EQ(frames[2].type, FrameType::Run);
        EXPECT_TRUE(frames[2].payload.empty());
    }
}

TEST(WorkerProtocol, AnOverlongFrameBreaksTheReader) {
    FrameReader reader;
    // Read low byte first by payload_length, the last four bytes give a length above
    // kMaxFramePayload, which is the only case that marks the reader broken.
    reader.append(std::string("P\xFF\xFF\xFF\x7F", 5));
    EXPECT_FALSE(reader.next());
    EXPECT_TRUE(reader.broken());
}

} // namespace
} // namespace quorvello::host::ocr
