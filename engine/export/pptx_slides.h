#pragma once

#include "engine/jobs/error.h"

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace quorvello::exports {

inline constexpr std::size_t kPresentationSlides = 200;
inline constexpr std::size_t kSlideBodyCharacters = 600;
inline constexpr std::string_view kPresentationSlidesMessage =
    "Presentation export supports up to 200 slides.";

/// One section of a deck: a level-1 or level-2 heading and the text below it.
struct SlideSection {
    std::string title;
    /// The section's paragraphs joined by blank lines.
    std::string body;
};

/// One slide as drawn: its title, its part of the body and its number from 1.
struct Slide {
    std::string title;
    std::string body;
    std::size_t number = 0;
};

/// The sections of Markdown `text` (exporters' dialect, no math): text before the first
/// level-1 or level-2 heading goes to a section "Document"; an empty document gives one
/// section "Document" with an empty body.
[[nodiscard]] std::vector<SlideSection> slide_sections(std::string_view text);

/// The slides of `sections`: each body cut into pieces of 600 code points, the title gaining
/// " (continued)" from the second piece on. Fails at the 201st slide.
[[nodiscard]] std::expected<std::vector<Slide>, jobs::Error>
deck_slides(const std::vector<SlideSection> &sections);

} // namespace quorvello::exports
