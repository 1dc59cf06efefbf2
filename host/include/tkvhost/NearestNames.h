// Suggestions for a misspelt name: the known names closest to it, for "did you mean" hints.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace host {

// The names among `known` that are close to `name`, closest first, at most `limit`, each name
// once. Names compare without regard to case, as the host language's names do. A name counts as
// close when a few letters typed, left out, swapped or replaced separate them (the fewer the
// shorter the name), or when the known name begins with `name` (four letters or more).
std::vector<std::string> NearestNames(std::string_view name, const std::vector<std::string> &known, size_t limit = 3);

// "did you mean A?", "did you mean A or B?", "did you mean A, B or C?", each name wrapped in
// `quote`; "" when nothing is close.
std::string DidYouMean(std::string_view name, const std::vector<std::string> &known, std::string_view quote = "");

}  // namespace host
