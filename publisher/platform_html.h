#pragma once

#include <string>
#include <string_view>

namespace quorvello::publisher {

/// The platform HTML rendering of an article: CommonMark with tables only, raw HTML written as
/// escaped text, images reduced to their alternative text, and links kept only when their
/// destination is an absolute http, https or mailto address (other links keep just their text).
std::string render_platform_html(std::string_view markdown);

} // namespace quorvello::publisher
