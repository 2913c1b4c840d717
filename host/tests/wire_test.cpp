/*
 * Checks the wire encoding of bytes and large values. It covers decoding a plain integer array
 * into bytes, and moving answer strings and byte arrays of at least kLargeValueBytes out of the
 * JSON text into numbered extras. It also covers putting call arguments back from extras by their
 * index.
 */
#include "host/channel/wire.h"

#include "engine/text/base64.h"

#include <gtest/gtest.h>

namespace quorvello::host::channel {
namespace {

TEST(Wire, AcceptsThePlainArrayOfIntegers) {
    // Each integer becomes one byte, so 0, 65 and 255 give NUL, A and 0xff.
    EXPECT_EQ(decode_byte_array(nlohmann::json::parse("[0, 65, 255]")).value(),
              std::string("\0A\xff", 3));
    EXPECT_EQ(decode_byte_array(nlohmann::json::array()).value(), "");
}

TEST(Wire, RefusesValuesThatAreNotBytes) {
    // Refused: out-of-range, fractional and non-numeric elements, a bare string, and $bytes
    // objects holding a number or unusable text. A $bytes object with another key beside it is
    // refused even when its text (QQ==) is valid base64.
    for (const char *text : {"[256]", "[-1]", "[1.5]", "[\"a\"]", "\"abc\"", "{\"$bytes\": 3}",
                             "{\"$bytes\": \"abc\"}", "{\"$bytes\": \"QQ==\", \"x\": 1}"}) {
        EXPECT_FALSE(decode_byte_array(nlohmann::json::parse(text)).has_value()) << text;
    }
}

TEST(Wire, ResultsTravelInlineOrBesideTheText) {
    // Lengths run from zero to 1 MiB, including one below and exactly at kLargeValueBytes, where
    // values start leaving the text.
    for (const std::size_t length :
         {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{65},
          kLargeValueBytes - 1, kLargeValueBytes, std::size_t{1} << 20}) {
        std::string bytes(length, '\0');
        for (std::size_t i = 0; i < length; ++i) {
            // Multiples of 37 vary the byte values, so the comparison catches reordering or
            // truncation.
            bytes[i] = static_cast<char>(i * 37);
        }
        nlohmann::json answer = {{"path", "/x"},
                                 {"pages", {byte_array_value("first"), byte_array_value(bytes)}}};
        const std::string text(length, 'e');
        answer["text"] = text;
        AnswerExtras extras;
        wire_large_values(answer, extras);
        const nlohmann::json wire = nlohmann::json::parse(answer.dump());
        // The five-byte first page stays inline at every length.
        EXPECT_EQ(decode_byte_array(wire["pages"][0]).value(), "first");
        EXPECT_EQ(wire["path"], "/x");
        if (length >= kLargeValueBytes) {
            // Extras are numbered in the order values are met. nlohmann::json keeps object keys
            // sorted, so pages comes before text: the byte array becomes $buf 0 and the string
            // $str 1.
            ASSERT_EQ(extras.size(), 2u);
            EXPECT_EQ(wire["pages"][1], nlohmann::json({{"$buf", 0}})) << length;
            const auto &buffer = std::get<std::vector<std::uint8_t>>(extras[0]);
            EXPECT_EQ(std::string(buffer.begin(), buffer.end()), bytes) << length;
            EXPECT_EQ(wire["text"], nlohmann::json({{"$str", 1}})) << length;
            EXPECT_EQ(std::get<std::string>(extras[1]), text) << length;
        } else {
            EXPECT_TRUE(extras.empty()) << length;
            EXPECT_EQ(decode_byte_array(wire["pages"][1]).value(), bytes) << length;
            EXPECT_EQ(wire["text"], text) << length;
        }
    }
    // A large string that is not UTF-8 stays in the text, where the encoder mends it.
    nlohmann::json answer = {{"text", std::string(kLargeValueBytes, '\xff')}};
    AnswerExtras extras;
    wire_large_values(answer, extras);
    EXPECT_TRUE(extras.empty());
    EXPECT_TRUE(answer["text"].is_string());
}

TEST(Wire, LargeCallValuesArePutBackFromBesideTheText) {
    std::vector<std::string> extras = {"a long text",
                                       text::encode_base64(std::string("\0\1\2", 3))};
    nlohmann::json arguments = {{"text", {{"$str", 0}}}, {"nested", {{{"bytes", {{"$buf", 1}}}}}}};
    ASSERT_TRUE(unwire_call_values(arguments, extras));
    EXPECT_EQ(arguments["text"], "a long text");
    EXPECT_EQ(decode_byte_array(arguments["nested"][0]["bytes"]).value(), std::string("\0\1\2", 3));

    // Refused references: index 2 past the single extra, a negative index, an index given as a
    // string, and a $buf whose extra is not base64.
    for (const char *broken : {R"({"text": {"$str": 2}})", R"({"text": {"$buf": -1}})",
                               R"({"text": {"$str": "0"}})", R"({"text": {"$buf": 0}})"}) {
        std::vector<std::string> one = {"not base64!"};
        nlohmann::json call = nlohmann::json::parse(broken);
        EXPECT_FALSE(unwire_call_values(call, one)) << broken;
    }
}

} // namespace
} // namespace quorvello::host::channel
