/*
 * Table-driven tests of the URL helpers: parse_absolute_url and its normalised form, the HTTPS
 * rule and its two messages, the WordPress site rule and REST address, and is_allowed_link for
 * link destinations. Each row is checked on its own, with the input streamed into the failure
 * output so a failing row can be found.
 */
#include <gtest/gtest.h>

#include "publisher/url.h"

namespace quorvello::publisher {
namespace {

TEST(PublisherUrl, NormalisedFormLowerCasesHostAndDropsDefaultPort) {
    struct Case {
        const char *input;
        const char *normalised;
    };
    // Scheme and host are lower-cased while path case is kept. Port 443 is dropped but 8443 is
    // kept. An empty path becomes "/", and "a/../b" resolves to "/b". A non-HTTP scheme such as
    // socks5h still parses and keeps its port.
    const Case cases[] = {
        {"https://Example.COM/Hook", "https://example.com/Hook"},
        {"HTTPS://example.com:443/hook", "https://example.com/hook"},
        {"https://example.com:8443/hook", "https://example.com:8443/hook"},
        {"https://example.com", "https://example.com/"},
        {"https://example.com/a/../b", "https://example.com/b"},
        {"socks5h://proxy:1080", "socks5h://proxy:1080/"},
    };
    for (const auto &c : cases) {
        auto url = parse_absolute_url(c.input);
        // ASSERT stops the test before url is dereferenced after a failed parse.
        ASSERT_TRUE(url) << c.input;
        EXPECT_EQ(url->normalised, c.normalised) << c.input;
    }
}

TEST(PublisherUrl, RejectsWhatIsNotAnAbsoluteAddress) {
    // No trimming is done: a leading space or a trailing newline rejects the text. So do a space
    // in the host, a missing scheme and an empty host.
    for (const char *text : {"", "/relative", "example.com/x", "https://exa mple.com/", "http://",
                             " https://a.example", "https://a.example/\n"}) {
        EXPECT_FALSE(parse_absolute_url(text)) << text;
    }
}

TEST(PublisherUrl, HttpsRuleMessages) {
    struct Case {
        const char *input;
        const char *error; // nullptr when accepted
    };
    // Text that does not parse gets the "Enter" message. Text that parses but has another scheme,
    // a user or password, any query (even a bare "?") or a fragment gets the "Use" message.
    const Case cases[] = {
        {"https://hooks.example/in", nullptr},
        {"https://hooks.example:8443/a/b", nullptr},
        {"hooks.example/in", "Enter an HTTPS Webhook endpoint."},
        {"", "Enter an HTTPS Webhook endpoint."},
        {"http://hooks.example/in",
         "Use an HTTPS Webhook URL without credentials, query or fragment."},
        {"https://user@hooks.example/",
         "Use an HTTPS Webhook URL without credentials, query or fragment."},
        {"https://user:pw@hooks.example/",
         "Use an HTTPS Webhook URL without credentials, query or fragment."},
        {"https://hooks.example/?a=1",
         "Use an HTTPS Webhook URL without credentials, query or fragment."},
        {"https://hooks.example/?",
         "Use an HTTPS Webhook URL without credentials, query or fragment."},
        {"https://hooks.example/#top",
         "Use an HTTPS Webhook URL without credentials, query or fragment."},
        {"ftp://hooks.example/",
         "Use an HTTPS Webhook URL without credentials, query or fragment."},
    };
    for (const auto &c : cases) {
        auto url = https_url_rule(c.input);
        if (c.error == nullptr) {
            EXPECT_TRUE(url) << c.input;
        } else {
            // ASSERT_FALSE guards the error() call below, which needs a failed result.
            ASSERT_FALSE(url) << c.input;
            EXPECT_EQ(url.error(), c.error) << c.input;
        }
    }
}

TEST(PublisherUrl, WordPressRestAddressKeepsSubFolder) {
    struct Case {
        const char *site;
        const char *rest;
    };
    // Trailing slashes collapse to one before wp-json/wp/v2/posts is appended, so a sub-folder
    // site keeps its prefix. The site is normalised first, hence the lower-cased host and the
    // dropped 443.
    const Case cases[] = {
        {"https://blog.example/news/", "https://blog.example/news/wp-json/wp/v2/posts"},
        {"https://blog.example/news///", "https://blog.example/news/wp-json/wp/v2/posts"},
        {"https://blog.example/news", "https://blog.example/news/wp-json/wp/v2/posts"},
        {"https://blog.example", "https://blog.example/wp-json/wp/v2/posts"},
        {"https://Blog.Example:443/", "https://blog.example/wp-json/wp/v2/posts"},
    };
    for (const auto &c : cases) {
        auto site = wordpress_site_rule(c.site);
        ASSERT_TRUE(site) << c.site;
        EXPECT_EQ(wordpress_rest_address(*site), c.rest) << c.site;
    }
    // The WordPress rule has its own pair of messages, split the same way: unparseable text versus
    // a disallowed shape.
    EXPECT_EQ(wordpress_site_rule("not a url").error(), "Enter an HTTPS WordPress site URL.");
    EXPECT_EQ(wordpress_site_rule("http://blog.example").error(),
              "Use an HTTPS site URL without credentials, query or fragment.");
}

TEST(PublisherUrl, AllowedLinksAreAbsoluteHttpHttpsOrMailto) {
    struct Case {
        const char *destination;
        bool allowed;
    };
    // Only absolute http, https and mailto destinations pass, with the scheme matched regardless
    // of case. Relative paths, fragments, the empty string and other schemes are refused.
    const Case cases[] = {
        {"https://example.com/a", true},
        {"http://example.com", true},
        {"HTTPS://example.com", true},
        {"mailto:someone@example.com", true},
        {"MAILTO:a@b.example", true},
        {"ftp://example.com/file", false},
        {"javascript:alert(1)", false},
        {"/docs/page", false},
        {"page.html", false},
        {"#anchor", false},
        {"", false},
        {"data:text/html,hi", false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(is_allowed_link(c.destination), c.allowed) << c.destination;
    }
}

} // namespace
} // namespace quorvello::publisher
