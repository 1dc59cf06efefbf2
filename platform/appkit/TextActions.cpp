// The text view's action messages: movement, selection, deletion and insertion, as the key
// bindings and the responder's action methods send them (with a sender, which is not used).
// The motions and insertions are rows of TextActions.def served by one method each, which finds
// its row by the selector it was sent; the selection actions follow.
//
// Any motion, selection or deletion ends the typing run, so the next typed character starts a
// new undo group; a backward deletion right at the end of the run's text is the exception and
// stays part of the run, as in Cocoa.
#include "AppKitObjects.h"

#include <algorithm>
#include <unordered_map>

using appkit::Sel;
namespace text = appkit::text;

namespace {

enum class Unit { Character, CodePoint, Word, Line, LineEdge, ParagraphEdge, Paragraph, Document };
enum class Direction { Backward, Forward };
enum class Mode { Move, Extend, Delete };

struct Motion {
    Unit unit;
    Direction direction;
    Mode mode;
};

struct Insertion {
    const char16_t *text;
    bool endsFieldEditing;
};

NSTextObject *Self(objc_object *self) { return static_cast<NSTextObject *>(self); }

// Where one unit backward or forward from `at` is.
size_t Step(const std::u16string &s, size_t at, Unit unit, Direction direction) {
    bool forward = direction == Direction::Forward;
    switch (unit) {
    case Unit::Character: return forward ? text::NextCharacter(s, at) : text::PreviousCharacter(s, at);
    case Unit::CodePoint: return forward ? text::NextCharacter(s, at) : text::PreviousCodePoint(s, at);
    case Unit::Word: return forward ? text::NextWordEnd(s, at) : text::PreviousWordStart(s, at);
    case Unit::Line: return forward ? text::LineBelow(s, at) : text::LineAbove(s, at);
    case Unit::LineEdge: return forward ? text::LineEnd(s, at) : text::LineStart(s, at);
    case Unit::ParagraphEdge: return forward ? text::ParagraphEnd(s, at) : text::ParagraphStart(s, at);
    case Unit::Paragraph:
        // At a paragraph's edge, on to the edge of the next one.
        if (forward) {
            size_t end = text::ParagraphEnd(s, at);
            return end == at && at < s.size() ? text::ParagraphEnd(s, at + 1) : end;
        } else {
            size_t start = text::ParagraphStart(s, at);
            return start == at && at > 0 ? text::ParagraphStart(s, at - 1) : start;
        }
    case Unit::Document: return forward ? s.size() : 0;
    }
    return at;
}

void Perform(NSTextObject *v, const Motion &m) {
    const std::u16string &s = v->text;
    NSRange sel = v->selection;
    bool forward = m.direction == Direction::Forward;
    switch (m.mode) {
    case Mode::Move: {
        size_t from = forward ? NSMaxRange(sel) : sel.location;
        bool collapses = sel.length > 0 && (m.unit == Unit::Character || m.unit == Unit::CodePoint);
        size_t to = collapses ? from : Step(s, from, m.unit, m.direction);
        appkit::SelectText(v, NSMakeRange(to, 0), to);
        return;
    }
    case Mode::Extend: {
        size_t anchor = std::clamp<size_t>(v->anchor, sel.location, NSMaxRange(sel));
        size_t head = anchor == sel.location ? NSMaxRange(sel) : sel.location;
        size_t to = Step(s, head, m.unit, m.direction);
        appkit::SelectText(v, NSMakeRange(std::min(anchor, to), std::max(anchor, to) - std::min(anchor, to)), anchor);
        return;
    }
    case Mode::Delete: {
        NSRange range = sel;
        if (range.length == 0) {
            size_t to = Step(s, sel.location, m.unit, m.direction);
            // At the end of a line, deleting to its end takes the line's separator.
            if (to == sel.location && forward && (m.unit == Unit::LineEdge || m.unit == Unit::ParagraphEdge))
                to = text::NextCharacter(s, to);
            range = NSMakeRange(std::min<size_t>(to, sel.location),
                                std::max<size_t>(to, sel.location) - std::min<size_t>(to, sel.location));
        }
        if (range.length == 0) {
            appkit::BreakTypingRun(v);
            return;
        }
        appkit::EditText(v, range, u"", appkit::TextEdit::Delete);
        return;
    }
    }
}

const std::unordered_map<SEL, Motion> &Motions() {
    static const std::unordered_map<SEL, Motion> rows = {
#define TKV_TEXT_MOTION(selector, unit, direction, mode) \
    {sel_registerName(selector), Motion{Unit::unit, Direction::direction, Mode::mode}},
#include "TextActions.def"
    };
    return rows;
}

const std::unordered_map<SEL, Insertion> &Insertions() {
    static const std::unordered_map<SEL, Insertion> rows = {
#define TKV_TEXT_INSERTION(selector, text, endsFieldEditing) {sel_registerName(selector), Insertion{text, endsFieldEditing}},
#include "TextActions.def"
    };
    return rows;
}

void MotionAction(objc_object *self, SEL cmd, id) { Perform(Self(self), Motions().at(cmd)); }

// A field editor hands Return and Tab to whoever edits through it: editing ends, the text
// stays.
void InsertionAction(objc_object *self, SEL cmd, id) {
    NSTextObject *v = Self(self);
    const Insertion &row = Insertions().at(cmd);
    if (row.endsFieldEditing && v->fieldEditor) {
        appkit::EndEditing(v);
        return;
    }
    std::u16string_view typed = row.text;
    if (typed.empty()) return;  // a back tab is no text
    appkit::EditText(v, v->selection, typed, appkit::TextEdit::Typing);
}

void NothingToScroll(objc_object *, SEL, id) {}

// ---------- selection ----------

void SelectAll(objc_object *self, SEL, id) {
    NSTextObject *v = Self(self);
    appkit::SelectText(v, NSMakeRange(0, v->text.size()), 0);
}

// From the start of the first line to the end of the last one the selection touches,
// separators included, as a triple click selects.
template <size_t (*Start)(const std::u16string &, size_t), size_t (*End)(const std::u16string &, size_t)>
void SelectLines(objc_object *self, SEL, id) {
    NSTextObject *v = Self(self);
    size_t from = Start(v->text, v->selection.location);
    size_t to = End(v->text, NSMaxRange(v->selection));
    if (to < v->text.size()) to = text::NextCharacter(v->text, to);
    appkit::SelectText(v, NSMakeRange(from, to - from), from);
}

void SelectWord(objc_object *self, SEL, id) {
    NSTextObject *v = Self(self);
    NSRange word = text::WordAt(v->text, v->selection.location);
    if (v->selection.length > 0) {
        NSRange last = text::WordAt(v->text, NSMaxRange(v->selection) - 1);
        word.length = NSMaxRange(last) - word.location;
    }
    appkit::SelectText(v, word, word.location);
}

}  // namespace

namespace appkit {

void AddTextActions(Class textClass) {
    std::vector<platform::MethodRow> rows;
#define TKV_TEXT_MOTION(selector, unit, direction, mode) rows.push_back(platform::Method(selector, &MotionAction));
#define TKV_TEXT_INSERTION(selector, text, endsFieldEditing) rows.push_back(platform::Method(selector, &InsertionAction));
#define TKV_TEXT_NOTHING(selector) rows.push_back(platform::Method(selector, &NothingToScroll));
#include "TextActions.def"
    rows.push_back(platform::Method("selectAll:", &SelectAll));
    rows.push_back(platform::Method("selectLine:", &SelectLines<text::LineStart, text::LineEnd>));
    rows.push_back(platform::Method("selectParagraph:", &SelectLines<text::ParagraphStart, text::ParagraphEnd>));
    rows.push_back(platform::Method("selectWord:", &SelectWord));
    platform::AddMethods(textClass, rows);
}

}  // namespace appkit
