#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quorvello::pdf::testing {

/// Text shown with its baseline at `baseline` (points from the top of the page).
struct DrawnText {
    double x = 0;
    double baseline = 0;
    double size = 12;
    std::string text;
};

/// A stroked straight line.
struct DrawnRule {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    double width = 1;
};

/// A picture of `pixel_width` × `pixel_height` pixels drawn into a box: `rgba` (8-bit RGBA
/// rows) when given, else a two-coloured test pattern; `clip` narrows what shows of it when its
/// width is above 0.
struct DrawnImage {
    double x = 0, y = 0, width = 0, height = 0;
    int pixel_width = 8, pixel_height = 8;
    double clip_x = 0, clip_y = 0, clip_width = 0, clip_height = 0;
    std::vector<std::uint8_t> rgba = {};
};

/// A link over a box: to a web address, or (uri empty) to a page of the document.
struct DrawnLink {
    double x = 0, y = 0, width = 0, height = 0;
    std::string uri;
    int page = 0;
};

/// One page, in points, origin top-left.
struct DrawnPage {
    double width = 595;
    double height = 842;
    std::vector<DrawnText> texts;
    std::vector<DrawnRule> rules;
    std::vector<DrawnImage> images;
    std::vector<DrawnLink> links;
};

/// An outline entry pointing at a page; `parent` is the 1-based index of an earlier entry, 0
/// for the top level.
struct DrawnOutline {
    std::string title;
    int page = 1;
    int parent = 0;
};

/// The pages as a PDF made by cairo's PDF surface (text in a sans-serif system font).
[[nodiscard]] std::vector<std::uint8_t> draw_pdf(const std::vector<DrawnPage> &pages,
                                                 const std::vector<DrawnOutline> &outline = {});

/// A one-page PDF (595 × 842 points) written by hand around `content`, the page's content
/// stream: the page's resource dictionary is `resources`, and `extra` are objects 5, 6, … (each
/// the text between "N 0 obj" and "endobj"), so hostile structures can be built exactly.
[[nodiscard]] std::vector<std::uint8_t>
hand_written_pdf(const std::string &content, const std::string &resources = "<<>>",
                 const std::vector<std::string> &extra = {});

/// A stream object's text: its dictionary entries `entries` plus /Length, and its data.
[[nodiscard]] std::string stream_object(const std::string &entries, const std::string &data);

} // namespace quorvello::pdf::testing
