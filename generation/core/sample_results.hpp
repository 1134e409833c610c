#pragma once
// Well-formed sample result texts, in the form each type's splitter expects, built from a passage.
// The stand-in backend answers generation requests with them; nothing here needs a window.
#include <string>
#include <string_view>

namespace kestrin {

// Deterministic: the same key, passage id and passage give the same text; different passages give
// different items. Any key is accepted: an unknown type gets a plain text (kept whole in C).
std::string sample_result_text(std::string_view type_level_key, std::string_view passage_id, std::string_view passage);

}  // namespace kestrin
