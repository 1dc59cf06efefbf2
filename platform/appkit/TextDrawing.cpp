// The text view's drawing, with cairo in the current graphics context: its background, the
// selection's highlight, the text, one line per line of the text from the top, and the insertion
// point while the view is its window's first responder and nothing is selected.
//
// The text is set in 12-point DejaVu Sans (the face ./tkv setup installs, so that a rendering
// looks the same wherever it is made), inset by the line fragment padding Cocoa's text container
// uses. Whoever draws the view may have user space growing up or down (a view is drawn in its
// own flipped coordinates by the kit, in an image's by a caller that renders it there); the
// lines are laid out from the visual top either way and the glyphs drawn upright.
#include "AppKitObjects.h"

#include <cmath>
#include <string>
#include <vector>

using appkit::Sel;

namespace {

constexpr double kPadding = 5;  // the text container's line fragment padding
constexpr double kFontSize = 12;
constexpr const char *kFace = "DejaVu Sans";

struct Rgb {
    double r, g, b;
};
constexpr Rgb kBackground{1, 1, 1};
constexpr Rgb kText{0, 0, 0};
constexpr Rgb kSelection{0.71, 0.84, 1.0};  // the selected text's background

void SetFont(cairo_t *cr) {
    cairo_select_font_face(cr, kFace, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, kFontSize);
}

// A line of the text: where it starts and ends (before its separator).
struct Line {
    size_t start, end;
};
std::vector<Line> Lines(const std::u16string &s) {
    std::vector<Line> lines;
    size_t start = 0;
    for (;;) {
        size_t end = appkit::text::LineEnd(s, start);
        lines.push_back({start, end});
        if (end >= s.size()) break;
        start = end + 1;
    }
    return lines;
}

std::string UTF8(const std::u16string &s, size_t from, size_t to) {
    id piece = platform::NewString(std::u16string_view(s).substr(from, to - from));
    std::string utf8 = platform::UTF8(piece);
    platform::Release(piece);
    return utf8;
}

// The advance from the start of the line to `at` in it, in user space units.
double Advance(cairo_t *cr, const std::u16string &s, const Line &line, size_t at) {
    if (at <= line.start) return 0;
    cairo_text_extents_t extents;
    cairo_text_extents(cr, UTF8(s, line.start, std::min(at, line.end)).c_str(), &extents);
    return extents.x_advance;
}

// How the lines are placed: the top edge, which way "down" goes in user space, the line
// height and the ascent.
struct Layout {
    double left, top, down, lineHeight, ascent;
    double LineTop(size_t i) const { return top + down * double(i) * lineHeight; }
};

Layout LayoutIn(cairo_t *cr, NSRect bounds) {
    double ux = 0, uy = 1;
    cairo_user_to_device_distance(cr, &ux, &uy);
    bool downwards = uy > 0;
    cairo_font_extents_t font;
    cairo_font_extents(cr, &font);
    return Layout{bounds.origin.x + kPadding, downwards ? bounds.origin.y : bounds.origin.y + bounds.size.height,
                  downwards ? 1.0 : -1.0, font.height, font.ascent};
}

void Fill(cairo_t *cr, Rgb c, double x, double y0, double width, double y1) {
    cairo_set_source_rgb(cr, c.r, c.g, c.b);
    cairo_rectangle(cr, x, std::min(y0, y1), width, std::abs(y1 - y0));
    cairo_fill(cr);
}

bool IsFirstResponder(NSTextObject *view) {
    NSWindowObject *w = view->Window();
    return w && w->firstResponder == view;
}

void DrawRect(NSTextObject *self, SEL, NSRect) {
    id context = objc::Send<id>(objc_getClass("NSGraphicsContext"), Sel<"currentContext">());
    auto *cr = static_cast<cairo_t *>(objc::Send<void *>(context, Sel<"graphicsPort">()));
    if (!cr) return;
    NSRect bounds = self->bounds;
    cairo_save(cr);
    if (self->drawsBackground)
        Fill(cr, kBackground, bounds.origin.x, bounds.origin.y, bounds.size.width,
             bounds.origin.y + bounds.size.height);
    SetFont(cr);
    Layout layout = LayoutIn(cr, bounds);
    const std::u16string &s = self->text;
    NSRange sel = self->selection;
    std::vector<Line> lines = Lines(s);
    for (size_t i = 0; i < lines.size(); ++i) {
        const Line &line = lines[i];
        double top = layout.LineTop(i), bottom = top + layout.down * layout.lineHeight;
        size_t from = std::max<size_t>(sel.location, line.start), to = std::min<size_t>(NSMaxRange(sel), line.end);
        if (sel.length > 0 && from <= to && from <= line.end && NSMaxRange(sel) > line.start) {
            double x0 = layout.left + Advance(cr, s, line, from);
            double x1 = layout.left + Advance(cr, s, line, to);
            if (NSMaxRange(sel) > line.end && line.end < s.size()) x1 += kFontSize / 3;  // the separator
            Fill(cr, kSelection, x0, top, x1 - x0, bottom);
        }
        if (line.end > line.start) {
            cairo_save(cr);
            cairo_set_source_rgb(cr, kText.r, kText.g, kText.b);
            cairo_translate(cr, layout.left, top + layout.down * layout.ascent);
            if (layout.down < 0) cairo_scale(cr, 1, -1);
            cairo_move_to(cr, 0, 0);
            cairo_show_text(cr, UTF8(s, line.start, line.end).c_str());
            cairo_restore(cr);
        }
        if (sel.length == 0 && sel.location >= line.start && sel.location <= line.end && IsFirstResponder(self)) {
            double x = std::floor(layout.left + Advance(cr, s, line, sel.location));
            Fill(cr, kText, x, top, 1, bottom);
        }
    }
    cairo_restore(cr);
}

}  // namespace

namespace appkit {

// Measured in the same face on a scratch surface: the view need not be drawn anywhere.
NSUInteger TextIndexAtPoint(NSTextObject *view, NSPoint point) {
    cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    cairo_t *cr = cairo_create(surface);
    SetFont(cr);
    cairo_font_extents_t font;
    cairo_font_extents(cr, &font);
    const std::u16string &s = view->text;
    std::vector<Line> lines = Lines(s);
    double down = point.y - view->bounds.origin.y;  // the view is flipped: y grows downwards
    size_t row = down <= 0 ? 0 : std::min(lines.size() - 1, size_t(down / font.height));
    const Line &line = lines[row];
    double x = point.x - view->bounds.origin.x - kPadding;
    size_t best = line.start;
    double bestDistance = std::abs(x);
    for (size_t at = text::NextCharacter(s, line.start); at <= line.end && at > line.start;
         at = text::NextCharacter(s, at)) {
        double distance = std::abs(Advance(cr, s, line, at) - x);
        if (distance < bestDistance) best = at, bestDistance = distance;
        if (at == line.end) break;
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return best;
}

void AddTextDrawing(Class textClass) { platform::AddMethods(textClass, {platform::Method("drawRect:", &DrawRect)}); }

}  // namespace appkit
