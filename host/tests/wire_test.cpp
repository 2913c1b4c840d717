#include "host/channel/wire.h"

#include <gtest/gtest.h>

namespace quorvello::host::channel {
namespace {

TEST(Wire, AcceptsThePlainArrayOfIntegers) {
    EXPECT_EQ(decode_byte_array(nlohmann::json::parse("[0, 65, 255]")).value(),
              std::string("\0A\xff", 3));
    EXPECT_EQ(decode_byte_array(nlohmann::json::array()).value(), "");
}

TEST(Wire, RefusesValuesThatAreNotBytes) {
    for (const char* text : {"[256]", "[-1]", "[1.5]", "[\"a\"]", "\"abc\"", "{\"$bytes\": 3}",
                             "{\"$bytes\": \"abc\"}", "{\"$bytes\": \"QQ==\", \"x\": 1}"}) {
        EXPECT_FALSE(decode_byte_array(nlohmann::json::parse(text)).has_value()) << text;
    }
}

TEST(Wire, CompactFormRoundTripsEveryLength) {
    std::string bytes;
    for (int length = 0; length < 70; ++length) {
        const nlohmann::json wire = encode_byte_array(bytes);
        EXPECT_TRUE(is_byte_array(wire));
        EXPECT_EQ(decode_byte_array(wire).value(), bytes) << length;
        bytes.push_back(static_cast<char>(length * 37));
    }
}

} // namespace
} // namespace quorvello::host::channel
