/*
 * Checks the editor links the publisher opens for each platform. editor_address turns a platform
 * name and an optional endpoint into a URL or a user-facing refusal. assisted_editor_address picks
 * a link from a target record and has no error path.
 */
#include <gtest/gtest.h>

#include "publisher/editor_address.h"

namespace quorvello::publisher {
namespace {

TEST(PublisherEditorAddress, HostCommandAddresses) {
    struct Case {
        const char *platform;
        const char *endpoint;
        const char *address; // nullptr when an error is expected
        const char *error;
    };
    const Case cases[] = {
        {"wordpress", "", "https://wordpress.com/posts", nullptr},
        {"wordpress", "https://blog.example/news/", "https://blog.example/news/wp-admin/edit.php",
         nullptr},
        {"wordpress", "https://blog.example", "https://blog.example/wp-admin/edit.php", nullptr},
        {"wordpress", "blog", nullptr, "Enter an HTTPS WordPress site URL."},
        {"wordpress", "http://blog.example", nullptr,
         "Use an HTTPS site URL without credentials, query or fragment."},
        {"ghost", "", "https://ghost.org/", nullptr},
        {"ghost", "https://site.example/blog/", "https://site.example/blog/ghost/", nullptr},
        {"ghost", "http://site.example", nullptr,
         "Use an HTTPS Webhook URL without credentials, query or fragment."},
        {"wechat", "ignored", "https://mp.weixin.qq.com/", nullptr},
        {"zhihu", "", "https://zhuanlan.zhihu.com/write", nullptr},
        {"devto", "", "https://dev.to/new", nullptr},
        {"hashnode", "", "https://hashnode.com/", nullptr},
        {"linkedin", "", "https://www.linkedin.com/feed/", nullptr},
        {"medium", "", "https://medium.com/new-story", nullptr},
        {"x", "", "https://x.com/compose/post", nullptr},
        {"facebook", "", "https://www.facebook.com/", nullptr},
        {"instagram", "", "https://www.instagram.com/", nullptr},
        {"youtube", "", "https://studio.youtube.com/", nullptr},
        {"webhook", "https://h.example/", nullptr, "Choose a supported platform."},
        {"myspace", "", nullptr, "Choose a supported platform."},
        {"", "", nullptr, "Choose a supported platform."},
    };
    for (const auto &c : cases) {
        auto address = editor_address(c.platform, c.endpoint);
        if (c.address != nullptr) {
            // ASSERT ends the iteration before a missing value is dereferenced; the streamed
            // platform and endpoint name the failing case.
            ASSERT_TRUE(address) << c.platform << " " << c.endpoint;
            EXPECT_EQ(*address, c.address);
        } else {
            ASSERT_FALSE(address) << c.platform << " " << c.endpoint;
            // error() is read only when no address came back, so the expected text is compared
            // only for refused cases.
            EXPECT_EQ(address.error(), c.error);
        }
    }
}

TEST(PublisherEditorAddress, AssistedLinks) {
    // Where editor_address refuses an http endpoint for ghost, the assisted form falls back to the
    // hosted default.
    EXPECT_EQ(assisted_editor_address({Platform::Ghost, Mode::Assisted, "http://bad", "", ""}),
              "https://ghost.org/");
    EXPECT_EQ(
        assisted_editor_address({Platform::Ghost, Mode::Assisted, "https://s.example", "", ""}),
        "https://s.example/ghost/");
    // A webhook in simulation mode has no editor, so the link is an empty string.
    EXPECT_EQ(assisted_editor_address({Platform::Webhook, Mode::Simulation, "", "", ""}), "");
    // For wordpress the assisted link stays on the hosted posts page even when an HTTPS site URL
    // is given, while ghost above uses its site URL.
    EXPECT_EQ(
        assisted_editor_address({Platform::WordPress, Mode::Assisted, "https://b.example", "", ""}),
        "https://wordpress.com/posts");
}

} // namespace
} // namespace quorvello::publisher
