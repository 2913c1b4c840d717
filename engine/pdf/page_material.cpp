/*
 * Gathers one page's text runs, path and image boxes and page text by running poppler's
 * interpreter into an OutputDev that draws nothing. collect_page_material builds a MaterialDevice
 * over a fresh PageMaterial and hands it to displayPage, which calls the device's state, paint,
 * image and drawChar hooks in drawing order. Every hook counts itself against the operation limit.
 * Glyphs are merged into the open Run until one does not fit, and flush turns that run into a
 * TextBox and extends the page text. A limit breach is stored as the device's failure, which
 * abort_walk reports to poppler so the interpreter stops; the caller returns that failure after
 * finish closes the last run.
 */
#include "engine/pdf/page_material.h"

#include "engine/jobs/result.h"
#include "engine/pdf/runtime.h"

#include <GfxFont.h>
#include <GfxState.h>
#include <OutputDev.h>
#include <PDFDoc.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace quorvello::pdf {

namespace {

// A gap inside a run wider than this share of the font size reads as a space.
constexpr double kSpaceGap = 0.2;
// A gap wider than this share of the font size, or a step back, starts a new run: columns and
// table cells must stay apart.
constexpr double kRunBreakGap = 0.8;
// A glyph may start up to this share of the size before the run's end and still join it, so
// overlapping or kerned glyphs stay in one run.
constexpr double kRunBackStep = 0.3;
// A glyph further off the run's baseline than this share of the size starts a new run.
constexpr double kBaselineDrift = 0.2;
// A run's box top sits this share of the font size above its baseline.
constexpr double kTopFromBaseline = 0.82;
// Images smaller than this on either side are decoration, unless fills are wanted too.
constexpr double kMinImageSide = 18.0;
// With fills wanted, only images under half a unit on a side are dropped.
constexpr double kMinImageSideWithFills = 0.5;

// Two-byte example: U+00E9 gives 0xC0 | (0xE9 >> 6) = 0xC3, then 0x80 | (0xE9 & 0x3F) = 0xA9.
void append_utf8(std::string &out, Unicode code) {
    if (code < 0x20 || code == 0x7F || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) {
        if (code == '\t' || code == '\n' || code == '\r') {
            out += ' ';
        } else if (code >= 0xD800) {
            out += "\xEF\xBF\xBD";
        }
        return;
    }
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

bool is_blank(std::string_view text) {
    return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

// The bounds of a set of device points, finite or nothing.
class Bounds {
public:
    void add(double x, double y) {
        m_min_x = std::min(m_min_x, x);
        m_min_y = std::min(m_min_y, y);
        m_max_x = std::max(m_max_x, x);
        m_max_y = std::max(m_max_y, y);
        // A separate flag is needed because std::min and std::max keep the stored value when the
        // new one is NaN, so a NaN point would otherwise vanish from the box.
        m_finite = m_finite && std::isfinite(x) && std::isfinite(y);
        m_any = true;
    }
    [[nodiscard]] std::optional<Box> box() const {
        // With no points the extremes are still infinite, so m_any decides emptiness before any
        // subtraction.
        if (!m_any || !m_finite) {
            return std::nullopt;
        }
        Box result{m_min_x, m_min_y, m_max_x - m_min_x, m_max_y - m_min_y};
        return result.finite() ? std::optional<Box>(result) : std::nullopt;
    }

private:
    double m_min_x = std::numeric_limits<double>::infinity();
    double m_min_y = std::numeric_limits<double>::infinity();
    double m_max_x = -std::numeric_limits<double>::infinity();
    double m_max_y = -std::numeric_limits<double>::infinity();
    bool m_finite = true;
    bool m_any = false;
};

// The part of `box` inside the state's clip; nothing when they do not meet.
std::optional<Box> clipped(const GfxState &state, const Box &box) {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    state.getClipBBox(&x0, &y0, &x1, &y1);
    const double left = std::max(box.x, x0);
    const double top = std::max(box.y, y0);
    const double right = std::min(box.right(), x1);
    const double bottom = std::min(box.bottom(), y1);
    // Written negated so a NaN edge also counts as no overlap.
    if (!(left <= right) || !(top <= bottom)) {
        return std::nullopt;
    }
    Box result{left, top, right - left, bottom - top};
    return result.finite() ? std::optional<Box>(result) : std::nullopt;
}

// One run of glyphs being merged: origin and end on its baseline, in device space.
struct Run {
    bool open = false;
    double start_x = 0, start_y = 0;
    double end_x = 0, end_y = 0;
    // Unit vector of the text direction in device space; glyph measures its along and across
    // distances against it.
    double dir_x = 1, dir_y = 0;
    double size = 0;
    std::string font;
    std::string text;
};

// Sees the page's drawing operations through poppler's interpreter and keeps their boxes.
class MaterialDevice final : public OutputDev {
public:
    MaterialDevice(PathFills fills, const MaterialLimits &limits,
                   const jobs::CancellationToken *signal, PageMaterial &material)
        : m_fills(fills), m_limits(limits), m_signal(signal), m_material(material) {}

    // Device y grows downward, matching the top-left page coordinates the boxes are kept in.
    bool upsideDown() override { return true; }
    // drawChar is then called once per glyph with its origin and advance, which glyph merges into
    // runs.
    bool useDrawChar() override { return true; }
    // Type 3 glyph procedures are not run, so their drawing is not seen as paths or images.
    bool interpretType3Chars() override { return false; }
    bool needNonText() override { return true; }
    // Shadings and tiling patterns are taken whole by the empty handlers below instead of being
    // exploded by the interpreter into thousands of small fills.
    bool useTilingPatternFill() override { return true; }
    bool useShadedFills(int /*type*/) override { return true; }
    bool tilingPatternFill(GfxState *, Gfx *, Catalog *, GfxTilingPattern *, const double *, int,
                           int, int, int, double, double) override {
        // count always returns true, which reports the pattern as handled.
        return count();
    }
    bool functionShadedFill(GfxState *, GfxFunctionShading *) override { return count(); }
    bool axialShadedFill(GfxState *, GfxAxialShading *, double, double) override { return count(); }
    bool axialShadedSupportExtend(GfxState *, GfxAxialShading *) override { return true; }
    bool radialShadedFill(GfxState *, GfxRadialShading *, double, double) override {
        return count();
    }
    bool radialShadedSupportExtend(GfxState *, GfxRadialShading *) override { return true; }
    bool gouraudTriangleShadedFill(GfxState *, GfxGouraudTriangleShading *) override {
        return count();
    }
    bool patchMeshShadedFill(GfxState *, GfxPatchMeshShading *) override { return count(); }

    // The operations counted against the limit: graphics-state saves and restores, transforms,
    // colour, line-width and font changes, path paints and clips, text shows, images and
    // shadings. Path construction (m, l, c, re) and text positioning are not seen one by one
    // through an OutputDev: a path counts once when painted or clipped.
    void saveState(GfxState *) override { count(); }
    void restoreState(GfxState *) override { count(); }
    void updateCTM(GfxState *, double, double, double, double, double, double) override { count(); }
    void updateLineWidth(GfxState *) override { count(); }
    void updateFillColor(GfxState *) override { count(); }
    void updateStrokeColor(GfxState *) override { count(); }
    void updateFont(GfxState *) override { count(); }
    void clip(GfxState *) override { count(); }
    void eoClip(GfxState *) override { count(); }
    void clipToStrokePath(GfxState *) override { count(); }
    void beginStringOp(GfxState *) override { count(); }

    void stroke(GfxState *state) override { paint(*state, false); }
    void fill(GfxState *state) override { paint(*state, true); }
    // Even-odd fills count as filled paths like ordinary fills.
    void eoFill(GfxState *state) override { paint(*state, true); }

    void drawImageMask(GfxState *state, Object *, Stream *, int width, int height, bool, bool,
                       bool) override {
        // All four image kinds come down to the drawn box and the pixel size; the image stream is
        // never read.
        image(*state, width, height);
    }
    void drawImage(GfxState *state, Object *, Stream *, int width, int height, GfxImageColorMap *,
                   bool, const int *, bool) override {
        image(*state, width, height);
    }
    void drawMaskedImage(GfxState *state, Object *, Stream *, int width, int height,
                         GfxImageColorMap *, bool, Stream *, int, int, bool, bool) override {
        image(*state, width, height);
    }
    void drawSoftMaskedImage(GfxState *state, Object *, Stream *, int width, int height,
                             GfxImageColorMap *, bool, Stream *, int, int, GfxImageColorMap *,
                             bool) override {
        image(*state, width, height);
    }

    void drawChar(GfxState *state, double x, double y, double dx, double dy, double, double,
                  CharCode, int, const Unicode *u, int uLen) override {
        // Once stopped, glyphs are dropped so the open run stops growing.
        if (stopped()) {
            return;
        }
        glyph(*state, x, y, dx, dy, u, uLen);
    }

    // The page's last run is closed when the interpreter reaches the page end.
    void endPage() override { flush(); }

    // The interpreter's cancellation point, asked every few operations.
    [[nodiscard]] bool stopped() const {
        // abort_walk polls this, so a stored failure or a raised signal stops the interpreter at
        // its next check.
        return m_failure.has_value() || (m_signal != nullptr && m_signal->is_raised());
    }
    [[nodiscard]] const std::optional<jobs::Error> &failure() const { return m_failure; }
    void finish() { flush(); }

private:
    bool count() {
        // The counter rises on every call, even after a failure; only the first breach sets the
        // message.
        if (++m_material.operations > m_limits.operations && !m_failure) {
            m_failure = jobs::Error::failure(std::string(kTooManyOperationsMessage));
        }
        return true;
    }

    void paint(const GfxState &state, bool filled) {
        // Counted before the fill test, so ignored fills still spend the operation budget.
        count();
        if (stopped() || (filled && m_fills == PathFills::Ignore)) {
            return;
        }
        const GfxPath *path = state.getPath();
        if (path == nullptr) {
            return;
        }
        Bounds bounds;
        // Every stored subpath point, curve control points included, is taken to device space, so
        // the bounds cover each curve.
        for (int index = 0; index < path->getNumSubpaths(); ++index) {
            const GfxSubpath *subpath = path->getSubpath(index);
            for (int point = 0; point < subpath->getNumPoints(); ++point) {
                double x = 0, y = 0;
                state.transform(subpath->getX(point), subpath->getY(point), &x, &y);
                bounds.add(x, y);
            }
        }
        const std::optional<Box> box = bounds.box();
        if (!box) {
            return;
        }
        const std::optional<Box> visible = clipped(state, *box);
        if (!visible) {
            return;
        }
        GraphicBox graphic;
        static_cast<Box &>(graphic) = *visible;
        graphic.kind = GraphicKind::Path;
        graphic.filled = filled;
        // drawn keeps the unclipped box, while the Box base holds only the visible part.
        graphic.drawn = *box;
        m_material.graphics.push_back(graphic);
    }

    void image(const GfxState &state, int pixel_width, int pixel_height) {
        count();
        if (stopped()) {
            return;
        }
        Bounds bounds;
        // An image fills the unit square of its own space, so transforming its four corners
        // through the current transform gives its device bounds, rotation and flips included.
        for (const auto &[ux, uy] : {std::pair{0.0, 0.0}, {1.0, 0.0}, {0.0, 1.0}, {1.0, 1.0}}) {
            double x = 0, y = 0;
            state.transform(ux, uy, &x, &y);
            bounds.add(x, y);
        }
        const std::optional<Box> box = bounds.box();
        if (!box) {
            return;
        }
        const std::optional<Box> visible = clipped(state, *box);
        const double least = m_fills == PathFills::Include ? kMinImageSideWithFills : kMinImageSide;
        if (!visible || visible->width < least || visible->height < least) {
            return;
        }
        GraphicBox graphic;
        static_cast<Box &>(graphic) = *visible;
        graphic.kind = GraphicKind::Image;
        graphic.drawn = *box;
        // Pixel size is scaled by the visible share: a 1000-pixel-wide image drawn 200 wide with
        // 100 visible gets 500.
        if (pixel_width > 0 && pixel_height > 0 && box->width > 0 && box->height > 0) {
            graphic.pixel_width = pixel_width * visible->width / box->width;
            graphic.pixel_height = pixel_height * visible->height / box->height;
        }
        m_material.graphics.push_back(graphic);
    }

    void glyph(GfxState &state, double x, double y, double dx, double dy, const Unicode *u,
               int uLen) {
        double gx = 0, gy = 0, ax = 0, ay = 0, ux = 0, uy = 0, tx = 0, ty = 0;
        state.transform(x, y, &gx, &gy);
        state.transformDelta(dx, dy, &ax, &ay);
        // The text-space unit step along x, taken through the text matrix and then the transform,
        // gives the baseline direction, normalized below.
        state.textTransformDelta(1, 0, &tx, &ty);
        state.transformDelta(tx, ty, &ux, &uy);
        const double size = state.getTransformedFontSize();
        const double length = std::hypot(ux, uy);
        if (!std::isfinite(gx) || !std::isfinite(gy) || !std::isfinite(ax) || !std::isfinite(ay) ||
            !std::isfinite(size) || !(size > 0) || !std::isfinite(length) || !(length > 0)) {
            return;
        }
        ux /= length;
        uy /= length;
        std::string font;
        if (const GfxFont *current = state.getFont().get(); current && current->getName()) {
            font = *current->getName();
        }
        const bool space = uLen == 1 && (u[0] == ' ' || u[0] == 0xA0);
        if (m_run.open) {
            const double ex = gx - m_run.end_x;
            const double ey = gy - m_run.end_y;
            // along is the signed distance past the run's end on its baseline, across the distance
            // off that baseline.
            const double along = ex * m_run.dir_x + ey * m_run.dir_y;
            const double across = -ex * m_run.dir_y + ey * m_run.dir_x;
            // Same style means the same font name, a size within 5% and a direction within 0.01 on
            // each axis.
            const bool same_style =
                font == m_run.font && std::abs(size - m_run.size) <= 0.05 * m_run.size &&
                std::abs(ux - m_run.dir_x) < 0.01 && std::abs(uy - m_run.dir_y) < 0.01;
            // At size 10 with the run ending at x 100: a glyph at 105 is 5 along, past the 2 space
            // gap, so a space goes in first; at 110 it is past the 8 break gap and starts a new
            // run; at 98 it is within the 3 back step and joins.
            const bool joins = same_style && std::abs(across) <= kBaselineDrift * size &&
                               along >= -kRunBackStep * size && along <= kRunBreakGap * size;
            if (!joins) {
                flush();
            } else if (along > kSpaceGap * size && !space && !m_run.text.empty() &&
                       m_run.text.back() != ' ') {
                m_run.text += ' ';
            }
        }
        if (!m_run.open) {
            // A space never opens a run, so no run starts with one.
            if (space) {
                return;
            }
            m_run = Run{true, gx, gy, gx, gy, ux, uy, size, std::move(font), {}};
        }
        if (space) {
            // Consecutive spaces, and a space right after a gap space, collapse into one.
            if (!m_run.text.empty() && m_run.text.back() != ' ') {
                m_run.text += ' ';
            }
        } else {
            for (int index = 0; index < uLen; ++index) {
                append_utf8(m_run.text, u[index]);
            }
        }
        // The end moves to where this glyph's advance ends, so the next gap is measured from
        // there.
        m_run.end_x = gx + ax;
        m_run.end_y = gy + ay;
        // The open run counts with the page text, so one huge run fails before any flush.
        if (m_material.text.size() + m_run.text.size() > m_limits.text_bytes && !m_failure) {
            m_failure = jobs::Error::failure(std::string(kTextTooLargeMessage));
        }
    }

    void flush() {
        if (!m_run.open) {
            return;
        }
        // The run is moved out and reset first, so a blank or stopped run is simply dropped and
        // the next glyph opens a fresh one.
        Run run = std::move(m_run);
        m_run = Run{};
        // A trailing space stays, as the file drew it: the next run on the line may start right
        // after it, and the line builder only adds a space where there is none.
        if (is_blank(run.text) || stopped()) {
            return;
        }
        TextBox box;
        box.x = run.start_x;
        // A run at baseline 700 and size 10 gets y 691.8 and height 10.
        box.y = run.start_y - kTopFromBaseline * run.size;
        // Width is the run's length along its own direction, so rotated text keeps its length
        // while the box stays axis-aligned at the start point.
        box.width = std::hypot(run.end_x - run.start_x, run.end_y - run.start_y);
        box.height = run.size;
        box.size = run.size;
        box.font = std::move(run.font);
        if (!box.finite()) {
            return;
        }
        if (!m_material.text.empty()) {
            // A baseline move over half the size ends the line: at size 10, baselines 700 then 712
            // give a newline, 700 then 703 a space.
            const bool new_line = std::abs(run.start_y - m_last_baseline) > 0.5 * run.size;
            m_material.text += new_line ? '\n' : ' ';
        }
        m_last_baseline = run.start_y;
        m_material.text += run.text;
        box.text = std::move(run.text);
        m_material.texts.push_back(std::move(box));
        // Checked after the run is appended, so the material may hold one run over a limit when
        // the walk stops.
        if (m_material.texts.size() > m_limits.text_items) {
            m_failure = jobs::Error::failure(std::string(kTooManyTextItemsMessage));
        } else if (m_material.text.size() > m_limits.text_bytes) {
            m_failure = jobs::Error::failure(std::string(kTextTooLargeMessage));
        }
    }

    PathFills m_fills;
    const MaterialLimits &m_limits;
    const jobs::CancellationToken *m_signal;
    PageMaterial &m_material;
    Run m_run;
    double m_last_baseline = 0;
    std::optional<jobs::Error> m_failure;
};

// data is the device handed to displayPage next to this callback.
bool abort_walk(void *data) {
    return static_cast<const MaterialDevice *>(data)->stopped();
}

// Returning false for every annotation keeps all of them out of the walk.
bool skip_annotation(Annot * /*annotation*/, void * /*data*/) {
    return false;
}

} // namespace

std::expected<PageMaterial, jobs::Error>
collect_page_material(PdfDocument &document, int page, PathFills fills,
                      const MaterialLimits &limits, const jobs::CancellationToken *signal) {
    ensure_runtime();
    if (signal != nullptr) {
        TRY(signal->check());
    }
    if (page < 1 || page > document.page_count()) {
        return std::unexpected(jobs::Error::failure(std::string(kUnreadableMessage)));
    }
    PageMaterial material;
    const PageSize size = document.page_size(page);
    material.page_width = size.width;
    material.page_height = size.height;
    MaterialDevice device(fills, limits, signal, material);
    // 72 dpi makes one device unit one page point; rotation 0, the crop box and the flipped y axis
    // match the page coordinates of the boxes.
    document.poppler().displayPage(&device, page, 72, 72, 0, false, true, false, &abort_walk,
                                   &device, &skip_annotation, nullptr);
    // Closes a run still open whether or not endPage was reached before the walk stopped.
    device.finish();
    // The signal is checked before the stored failure, so a raised signal is reported ahead of a
    // limit breach.
    if (signal != nullptr) {
        TRY(signal->check());
    }
    if (device.failure()) {
        return std::unexpected(*device.failure());
    }
    return material;
}

} // namespace quorvello::pdf
