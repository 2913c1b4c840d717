#include "host/channel/wire.h"

#include <gtest/gtest.h>

namespace quorvello::host::channel {
namespace {

TEST(Wire, AcceptsThePlainArrayOfIntegers) {
    ByteStore store;
    EXPECT_EQ(decode_byte_array(nlohmann::json::parse("[0, 65, 255]"), store).value(),
              std::string("\0A\xff", 3));
    EXPECT_EQ(decode_byte_array(nlohmann::json::array(), store).value(), "");
}

TEST(Wire, RefusesValuesThatAreNotBytes) {
    ByteStore store;
    for (const char *text : {"[256]", "[-1]", "[1.5]", "[\"a\"]", "\"abc\"", "{\"$bytes\": 3}",
                             "{\"$bytes\": \"abc\"}", "{\"$bytes\": \"QQ==\", \"x\": 1}",
                             "{\"$blob\": \"unknown\"}"}) {
        EXPECT_FALSE(decode_byte_array(nlohmann::json::parse(text), store).has_value()) << text;
    }
}

TEST(Wire, ResultsTravelInlineOrBesideTheText) {
    ByteStore store;
    for (const std::size_t length : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{3},
                                     std::size_t{65}, ByteStore::kOutOfBandThreshold - 1,
                                     ByteStore::kOutOfBandThreshold, std::size_t{1} << 20}) {
        std::string bytes(length, '\0');
        for (std::size_t i = 0; i < length; ++i) {
            bytes[i] = static_cast<char>(i * 37);
        }
        nlohmann::json answer = {{"path", "/x"},
                                 {"pages", {byte_array_value("first"), byte_array_value(bytes)}}};
        AnswerBuffers buffers;
        wire_byte_arrays(answer, buffers);
        const nlohmann::json wire = nlohmann::json::parse(answer.dump());
        EXPECT_EQ(decode_byte_array(wire["pages"][0], store).value(), "first");
        if (length >= ByteStore::kOutOfBandThreshold) {
            ASSERT_EQ(buffers.size(), 1u);
            EXPECT_EQ(wire["pages"][1], nlohmann::json({{"$buf", 0}})) << length;
            EXPECT_EQ(std::string(buffers[0].begin(), buffers[0].end()), bytes) << length;
        } else {
            EXPECT_TRUE(buffers.empty()) << length;
            EXPECT_EQ(decode_byte_array(wire["pages"][1], store).value(), bytes) << length;
        }
    }
}

} // namespace
} // namespace quorvello::host::channel
