// Boundaries in a text for the text view's movement, selection and deletion: characters as the
// user sees them (ICU's character break iterator keeps a base letter with its accents and a
// surrogate pair whole), words (ICU's word break iterator; a word is a segment that begins with
// a letter or a digit), lines and paragraphs. The text view lays its text out without wrapping,
// so a line ends at any line or paragraph separator and a paragraph at a paragraph separator
// (a line separator, U+2028, stays inside its paragraph).
#include "AppKitObjects.h"

#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <algorithm>

namespace {

// A break iterator over the text for the time of one query.
class Breaks {
public:
    Breaks(UBreakIteratorType type, const std::u16string &s) {
        UErrorCode status = U_ZERO_ERROR;
        it_ = ubrk_open(type, "en_US", s.data(), int32_t(s.size()), &status);
        if (U_FAILURE(status)) it_ = nullptr;
    }
    ~Breaks() {
        if (it_) ubrk_close(it_);
    }
    Breaks(const Breaks &) = delete;
    Breaks &operator=(const Breaks &) = delete;

    // The boundary after / before `at`, or the end / start of the text.
    size_t After(size_t at, size_t end) const {
        int32_t b = it_ ? ubrk_following(it_, int32_t(at)) : UBRK_DONE;
        return b == UBRK_DONE ? end : size_t(b);
    }
    size_t Before(size_t at) const {
        int32_t b = it_ ? ubrk_preceding(it_, int32_t(at)) : UBRK_DONE;
        return b == UBRK_DONE ? 0 : size_t(b);
    }
    bool IsBoundary(size_t at) const { return !it_ || ubrk_isBoundary(it_, int32_t(at)); }

private:
    UBreakIterator *it_ = nullptr;
};

bool StartsWord(const std::u16string &s, size_t at) {
    if (at >= s.size()) return false;
    UChar32 c;
    size_t i = at;
    U16_NEXT(s.data(), i, s.size(), c);
    return u_isalnum(c);
}

bool EndsLine(char16_t c) { return c == u'\n' || c == u'\r' || c == u'\u2028' || c == u'\u2029'; }
bool EndsParagraph(char16_t c) { return c == u'\n' || c == u'\r' || c == u'\u2029'; }

template <class Ends> size_t StartOf(const std::u16string &s, size_t at, Ends ends) {
    at = std::min(at, s.size());
    while (at > 0 && !ends(s[at - 1])) --at;
    return at;
}
template <class Ends> size_t EndOf(const std::u16string &s, size_t at, Ends ends) {
    at = std::min(at, s.size());
    while (at < s.size() && !ends(s[at])) ++at;
    return at;
}

}  // namespace

namespace appkit::text {

size_t NextCharacter(const std::u16string &s, size_t at) {
    if (at >= s.size()) return s.size();
    return Breaks(UBRK_CHARACTER, s).After(at, s.size());
}

size_t PreviousCharacter(const std::u16string &s, size_t at) {
    if (at == 0) return 0;
    return Breaks(UBRK_CHARACTER, s).Before(std::min(at, s.size()));
}

size_t PreviousCodePoint(const std::u16string &s, size_t at) {
    at = std::min(at, s.size());
    if (at == 0) return 0;
    size_t i = at;
    UChar32 c;
    U16_PREV(s.data(), 0, i, c);
    (void)c;
    return i;
}

// Past the spaces and punctuation ahead, then to the end of the word that follows them.
size_t NextWordEnd(const std::u16string &s, size_t at) {
    Breaks words(UBRK_WORD, s);
    size_t from = std::min(at, s.size());
    if (!words.IsBoundary(from)) from = words.Before(from);
    while (from < s.size()) {
        size_t to = words.After(from, s.size());
        if (StartsWord(s, from) && to > at) return to;
        from = to;
    }
    return s.size();
}

// Back past the spaces and punctuation, then to the start of the word before them.
size_t PreviousWordStart(const std::u16string &s, size_t at) {
    Breaks words(UBRK_WORD, s);
    size_t to = std::min(at, s.size());
    while (to > 0) {
        size_t from = words.Before(to);
        if (StartsWord(s, from)) return from;
        to = from;
    }
    return 0;
}

// The segment that holds the character at `at`, or the one before at the end of the text. Right
// after a word and before a space or punctuation, the word is meant, as a double click there
// means it.
NSRange WordAt(const std::u16string &s, size_t at) {
    if (s.empty()) return NSMakeRange(0, 0);
    Breaks words(UBRK_WORD, s);
    auto segment = [&](size_t i) {
        size_t from = words.IsBoundary(i) ? i : words.Before(i);
        return NSMakeRange(from, words.After(from, s.size()) - from);
    };
    if (at >= s.size()) return segment(s.size() - 1);
    NSRange here = segment(at);
    if (!StartsWord(s, here.location) && at > 0 && here.location == at) {
        NSRange before = segment(at - 1);
        if (StartsWord(s, before.location)) return before;
    }
    return here;
}

size_t LineStart(const std::u16string &s, size_t at) { return StartOf(s, at, EndsLine); }
size_t LineEnd(const std::u16string &s, size_t at) { return EndOf(s, at, EndsLine); }
size_t ParagraphStart(const std::u16string &s, size_t at) { return StartOf(s, at, EndsParagraph); }
size_t ParagraphEnd(const std::u16string &s, size_t at) { return EndOf(s, at, EndsParagraph); }

size_t LineAbove(const std::u16string &s, size_t at) {
    size_t start = LineStart(s, at);
    if (start == 0) return 0;
    size_t column = std::min(at, s.size()) - start;
    size_t above = LineStart(s, start - 1);
    return std::min(above + column, start - 1);
}

size_t LineBelow(const std::u16string &s, size_t at) {
    size_t end = LineEnd(s, at);
    if (end >= s.size()) return s.size();
    size_t column = std::min(at, s.size()) - LineStart(s, at);
    size_t below = end + 1;
    return std::min(below + column, LineEnd(s, below));
}

}  // namespace appkit::text
