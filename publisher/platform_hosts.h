/*
 * Keeps the public web addresses of the platforms as compile-time string views, one constant per
 * platform page, so every user of an address reads it from this single place. Each value is an
 * absolute https address ending in a path or a slash, and because the constants view string
 * literals they stay valid for the whole program run.
 */
#pragma once

#include <string_view>

namespace quorvello::publisher::hosts {

// Public web addresses of the platforms; configuration values, kept in one place.
inline constexpr std::string_view kHostedWordPressPosts = "https://wordpress.com/posts";
inline constexpr std::string_view kWeChatPlatform = "https://mp.weixin.qq.com/";
inline constexpr std::string_view kZhihuWrite = "https://zhuanlan.zhihu.com/write";
inline constexpr std::string_view kGhostProject = "https://ghost.org/";
inline constexpr std::string_view kDevToNew = "https://dev.to/new";
inline constexpr std::string_view kHashnode = "https://hashnode.com/";
inline constexpr std::string_view kLinkedInFeed = "https://www.linkedin.com/feed/";
inline constexpr std::string_view kMediumNewStory = "https://medium.com/new-story";
inline constexpr std::string_view kXCompose = "https://x.com/compose/post";
inline constexpr std::string_view kFacebook = "https://www.facebook.com/";
inline constexpr std::string_view kInstagram = "https://www.instagram.com/";
inline constexpr std::string_view kYouTubeStudio = "https://studio.youtube.com/";

} // namespace quorvello::publisher::hosts
