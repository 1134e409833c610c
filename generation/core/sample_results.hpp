#pragma once
// Well-formed sample result texts, built from a passage: in the form each type's splitter cuts,
// with the stems, marks and choices the export lays out, and keys that read the passage back (the
// order of the parts, the place of the sentence, the choice that fills the blank). The stand-in
// backend answers generation requests with them; nothing here needs a window.
#include <string>
#include <string_view>

namespace kestrin {

// Deterministic: the same key, passage id and passage give the same text; different passages give
// different items. Any key is accepted: an unknown type gets a plain text (kept whole in C).
std::string sample_result_text(std::string_view type_level_key, std::string_view passage_id, std::string_view passage);

}  // namespace kestrin
