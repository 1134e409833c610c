#pragma once
// What the libraries under the package layers (libzip, the XML parser) report, in the words the
// teacher reads: one Korean phrase per cause. Every refusal of a damaged workbook or Word document
// takes its reason from here; the libraries' own words go to the console log only ("package").
#include <cstdint>
#include <string>
#include <string_view>

namespace kestrin::package_words {

// A libzip error code (ZIP_ER_*). `library_words` (libzip's text) and `where` (the entry or step)
// are logged.
std::string zip_error(int code, const char* library_words, std::string_view where);
// A status of the XML parser (pugi::xml_parse_status). `library_words` and `where` (the part) are
// logged.
std::string xml_error(int status, const char* library_words, std::string_view where);
// An entry that inflates to another size than its zip directory gives (`inflated` may be any
// count past `listed` where the read stopped there).
std::string inflated_size_differs(std::uint64_t inflated, std::uint64_t listed);
// A package whose directory does not end where its end record begins: a second directory, or
// other bytes, lie between them, which other programs read instead.
std::string directory_not_at_end();

}  // namespace kestrin::package_words
