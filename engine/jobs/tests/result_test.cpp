/*
 * Checks the TRY macro over std::expected: it yields the value or returns the callee's error at
 * once, skips later steps in the void form, and moves move-only values out. It also converts a
 * narrower error type into the caller's, and copies rather than moves from a named const result.
 * The last test checks that an Error built from a sentence alone is an ordinary failure, unlike
 * Error::cancelled().
 */
#include "engine/jobs/result.h"

#include "engine/jobs/error.h"

#include <gtest/gtest.h>

#include <expected>
#include <memory>
#include <string>
#include <vector>

namespace quorvello::jobs {
namespace {

// Returns 7 on success, so doubled(true) yields 14.
std::expected<int, Error> number(bool ok) {
    if (!ok) {
        return std::unexpected(Error{"No number."});
    }
    return 7;
}

// ran is counted before the check, so after two_steps it tells how many steps actually ran, failed
// ones included.
std::expected<void, Error> step(bool ok, int &ran) {
    ++ran;
    if (!ok) {
        return std::unexpected(Error::cancelled());
    }
    return {};
}

// Yields 42, so unwrapped(true) adds two of these to give 84.
std::expected<std::unique_ptr<int>, Error> owned(bool ok) {
    if (!ok) {
        return std::unexpected(Error{"Nothing owned."});
    }
    return std::make_unique<int>(42);
}

// The value form: the caller goes on with the value, or stops with the callee's error.
std::expected<int, Error> doubled(bool ok) {
    const int value = TRY(number(ok));
    return value * 2;
}

// The void form: each step runs only when the one before it succeeded.
std::expected<int, Error> two_steps(bool first, bool second, int &ran) {
    TRY(step(first, ran));
    TRY(step(second, ran));
    return ran;
}

// A move-only value is moved out of the result, and passes on through a named result too.
std::expected<int, Error> unwrapped(bool ok) {
    std::unique_ptr<int> pointer = TRY(owned(ok));
    // std::move turns the named result into an rvalue, so TRY moves the pointer out of it rather
    // than trying to copy a unique_ptr.
    auto named = owned(true);
    std::unique_ptr<int> again = TRY(std::move(named));
    return *pointer + *again;
}

// A callee's narrower error converts into the caller's wider one on the way out.
struct WideError {
    // Two implicit conversions: from std::string for plain's error and from Error for number's.
    // TRY can only return the callee's error if it converts to WideError. The "wide: " prefix
    // shows which path was taken.
    WideError(std::string text) : message(std::move(text)) {}
    WideError(Error error) : message("wide: " + error.message) {}
    std::string message;
};

std::expected<std::string, std::string> plain(bool ok) {
    if (!ok) {
        return std::unexpected(std::string("Plain failure."));
    }
    return std::string("plain");
}

std::expected<std::string, WideError> widened(bool plain_ok, bool number_ok) {
    std::string text = TRY(plain(plain_ok));
    const int value = TRY(number(number_ok));
    return text + std::to_string(value);
}

// A named lvalue result is copied, never emptied behind the caller's back.
std::expected<std::size_t, Error> keeps_named(const std::expected<std::vector<int>, Error> &list) {
    // list is a const lvalue, so TRY must copy; list still holds 3 elements afterwards, giving 3 +
    // 3 = 6.
    const std::vector<int> copy = TRY(list);
    return copy.size() + list->size();
}

TEST(TryMacro, YieldsTheValueOrPassesTheError) {
    struct Case {
        bool ok;
        std::expected<int, Error> expected;
    };
    const std::vector<Case> cases = {
        {true, 14},
        {false, std::unexpected(Error{"No number."})},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(doubled(c.ok), c.expected) << c.ok;
    }
}

TEST(TryMacro, VoidFormStopsAtTheFirstFailure) {
    struct Case {
        bool first;
        bool second;
        int ran;
        std::expected<int, Error> expected;
    };
    // Each row gives the expected step count. When the first step fails, only one step runs and
    // the second never starts.
    const std::vector<Case> cases = {
        {true, true, 2, 2},
        {true, false, 2, std::unexpected(Error::cancelled())},
        {false, true, 1, std::unexpected(Error::cancelled())},
    };
    for (const Case &c : cases) {
        int ran = 0;
        const auto result = two_steps(c.first, c.second, ran);
        EXPECT_EQ(result, c.expected) << c.first << c.second;
        EXPECT_EQ(ran, c.ran) << c.first << c.second;
    }
    int ran = 0;
    // Besides matching the expected value, the failure must keep its Cancelled kind on the way
    // out.
    EXPECT_TRUE(two_steps(true, false, ran).error().is_cancelled());
}

TEST(TryMacro, MovesMoveOnlyValues) {
    EXPECT_EQ(unwrapped(true), 84);
    EXPECT_EQ(unwrapped(false).error().message, "Nothing owned.");
}

TEST(TryMacro, ConvertsTheCalleesErrorType) {
    struct Case {
        bool plain_ok;
        bool number_ok;
        std::string shown;
    };
    const std::vector<Case> cases = {
        {true, true, "plain7"},
        {false, true, "Plain failure."},
        {true, false, "wide: No number."},
    };
    for (const Case &c : cases) {
        const auto result = widened(c.plain_ok, c.number_ok);
        EXPECT_EQ(result ? *result : result.error().message, c.shown);
    }
}

TEST(TryMacro, CopiesANamedResult) {
    const std::expected<std::vector<int>, Error> list = std::vector<int>{1, 2, 3};
    EXPECT_EQ(keeps_named(list), 6u);
    const std::expected<std::vector<int>, Error> failed = std::unexpected(Error{"No list."});
    EXPECT_EQ(keeps_named(failed).error().message, "No list.");
}

TEST(OneErrorType, ASentenceAloneIsAnOrdinaryFailure) {
    const Error error{"The document is busy."};
    EXPECT_EQ(error, Error::failure("The document is busy."));
    EXPECT_FALSE(error.is_cancelled());
    EXPECT_TRUE(Error::cancelled().is_cancelled());
    // The same text as the cancellation message still makes an ordinary failure: equality and
    // is_cancelled go by more than the message text.
    EXPECT_NE(Error{std::string(kCancelledMessage)}, Error::cancelled());
}

} // namespace
} // namespace quorvello::jobs
