#pragma once
// A hyphen at the end of a copied line: the typesetter's break inside a word ("Sud-" / "denly")
// or a compound's own hyphen that happens to fall at the line end ("blue-" / "green"). Decided by
// the paper itself and a spelling dictionary, not by lists of word parts.
#include <QSet>
#include <QString>

namespace kestrin {
class SpellingDictionary;
}

namespace kestrin::intake {

// Whether `fragment` (the letters before the line-end hyphen, as printed) and `rest` (the word the
// next line starts with) are one word written with its hyphen. In order:
//  - the paper writes the word elsewhere (`paper_words`, lower case, hyphenated words whole): as it
//    writes it, when it writes only one of the two forms;
//  - the word joined is a word of `dictionary` or of `variants` ("Suddenly", "community",
//    "Harrison", "experiments", "predict"; British "cancelled", though "can-celled" is two words):
//    a break;
//  - the hyphenated form is a word of `dictionary` ("blue-green", "horse-race",
//    "state-of-the-art"): a compound;
//  - neither (a name or a coinage): a compound when the fragment is a single letter ("U-shaped": a
//    typesetter leaves two at least), a part holds a figure ("3D-printed") or the rest starts with
//    a capital ("Anglo-Saxon"), else a break.
// Without a dictionary only the first and the last rule decide.
bool is_compound_at_line_end(const QString& fragment, const QString& rest, const QSet<QString>& paper_words,
                             const SpellingDictionary* dictionary, const SpellingDictionary* variants = nullptr);

// `prev` and `next` as one line, where `prev` ends with a word split by a hyphen (or a soft hyphen,
// always a break) and `next` holds its rest: the hyphen kept where the word is a compound. The
// spelling dictionaries are the US English one and the British one for its variants; when one is
// missing the app log says so once and the decision goes without it.
QString join_split_word(const QString& prev, const QString& next, const QSet<QString>& paper_words);

}  // namespace kestrin::intake
