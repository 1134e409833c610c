#pragma once
// Text handling of passage audio: counting in Unicode code points, cutting a passage into the
// batches one speech request accepts, and the audio file name of a passage id.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kestrin {

// The speech service takes at most this many characters (code points) per request.
inline constexpr std::size_t kSpeechBatchLimit = 4096;

// Code points of UTF-8 text (an invalid byte counts as one).
std::size_t code_point_count(std::string_view utf8);

// The passage, trimmed at both ends, cut at every "\n\n" (a run of three or more line breaks
// leaves the extra ones at the start of the next paragraph). Empty paragraphs are dropped.
std::vector<std::string> split_paragraphs(std::string_view passage);

// Packs paragraphs into batches of at most `max_length` code points: paragraphs are joined with
// "\n\n" while they fit; a paragraph longer than the limit is sent in pieces of its own, each cut
// after the last sentence end that fits (". ", "? ", "! ", ".\"", ".\n", ".) ", "... " and their
// kin), else at the last blank (which is dropped), else hard at the limit. White space at the
// start of the rest is dropped. No batch is empty.
std::vector<std::string> create_batches(const std::vector<std::string>& paragraphs,
                                        std::size_t max_length = kSpeechBatchLimit);

// All batches of a passage: split_paragraphs then create_batches.
std::vector<std::string> passage_batches(std::string_view passage, std::size_t max_length = kSpeechBatchLimit);

// The passage id with every character other than an ASCII letter or digit, a Hangul syllable
// (U+AC00 to U+D7A3) or white space replaced by "_" (one per character), then ".mp3".
std::string audio_file_name(std::string_view passage_id);

}  // namespace kestrin
