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

TEST(Wire, ResultsRoundTripInlineAndOutOfBand) {
    ByteStore store;
    for (const std::size_t length : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{3},
                                     std::size_t{65}, ByteStore::kOutOfBandThreshold - 1,
                                     ByteStore::kOutOfBandThreshold, std::size_t{1} << 20}) {
        std::string bytes(length, '\0');
        for (std::size_t i = 0; i < length; ++i) {
            bytes[i] = static_cast<char>(i * 37);
        }
        nlohmann::json answer = {{"path", "/x"}, {"pages", {byte_array_value(bytes)}}};
        wire_byte_arrays(answer, store);
        const nlohmann::json &wire = answer["pages"][0];
        EXPECT_EQ(wire.contains("$blob"), length >= ByteStore::kOutOfBandThreshold) << length;
        EXPECT_TRUE(is_byte_array(wire));
        EXPECT_EQ(
            decode_byte_array(nlohmann::json::parse(answer.dump())["pages"][0], store).value(),
            bytes)
            << length;
    }
}

} // namespace
} // namespace quorvello::host::channel
