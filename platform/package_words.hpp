#pragma once
// What the libraries under the package layers (libzip, the XML parser) report, in the words the
// teacher reads: one Korean phrase per cause. Every refusal of a damaged workbook or Word document
// takes its reason from here; the libraries' own words go to the console log only ("package").
#include <string>
#include <string_view>

namespace kestrin::package_words {

// A libzip error code (ZIP_ER_*). `library_words` (libzip's text) and `where` (the entry or step)
// are logged.
std::string zip_error(int code, const char* library_words, std::string_view where);
// A status of the XML parser (pugi::xml_parse_status). `library_words` and `where` (the part) are
// logged.
std::string xml_error(int status, const char* library_words, std::string_view where);

}  // namespace kestrin::package_words
