#include "tkvhost/NearestNames.h"

#include "tkvhost/Lookup.h"

#include <algorithm>

namespace host {

namespace {

// Edit distance where swapping two neighbouring letters counts as one edit.
size_t Distance(const std::string &a, const std::string &b) {
    const size_t n = a.size(), m = b.size();
    std::vector<std::vector<size_t>> d(n + 1, std::vector<size_t>(m + 1));
    for (size_t i = 0; i <= n; ++i) d[i][0] = i;
    for (size_t j = 0; j <= m; ++j) d[0][j] = j;
    for (size_t i = 1; i <= n; ++i) {
        for (size_t j = 1; j <= m; ++j) {
            size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[n][m];
}

size_t AllowedEdits(size_t length) { return length <= 3 ? 1 : length <= 6 ? 2 : 3; }

}  // namespace

std::vector<std::string> NearestNames(std::string_view name, const std::vector<std::string> &known, size_t limit) {
    const std::string wanted = FoldCase(name);
    const size_t allowed = AllowedEdits(wanted.size());
    struct Scored {
        size_t score;
        size_t order;
        std::string name;
    };
    std::vector<Scored> close;
    std::vector<std::string> seen;
    for (size_t i = 0; i < known.size(); ++i) {
        std::string folded = FoldCase(known[i]);
        if (folded.empty() || folded == wanted || std::find(seen.begin(), seen.end(), folded) != seen.end()) continue;
        seen.push_back(folded);
        size_t edits = Distance(wanted, folded);
        if (edits <= allowed) {
            close.push_back({edits, i, known[i]});
        } else if (wanted.size() >= 4 && folded.compare(0, wanted.size(), wanted) == 0) {
            close.push_back({allowed + 1 + (folded.size() - wanted.size()), i, known[i]});  // after every near miss
        }
    }
    std::stable_sort(close.begin(), close.end(), [](const Scored &a, const Scored &b) {
        return a.score != b.score ? a.score < b.score : a.order < b.order;
    });
    std::vector<std::string> out;
    for (const Scored &s : close) {
        if (out.size() == limit) break;
        out.push_back(s.name);
    }
    return out;
}

std::string DidYouMean(std::string_view name, const std::vector<std::string> &known, std::string_view quote) {
    std::vector<std::string> names = NearestNames(name, known);
    if (names.empty()) return "";
    std::string out = "did you mean ";
    for (size_t i = 0; i < names.size(); ++i) {
        if (i) out += i + 1 == names.size() ? " or " : ", ";
        out += std::string(quote) + names[i] + std::string(quote);
    }
    return out + "?";
}

}  // namespace host
