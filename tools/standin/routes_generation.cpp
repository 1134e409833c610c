// Generation routes of the backend: /process_passage and the question editor's two single-item
// routes. Each checks the bearer token the shop issued and answers from the request alone, so the
// same request always gets the same text.
//
// The Korean routes arrive percent-encoded; the server decodes the path before matching, so they
// are registered (and scripted) by their UTF-8 form.
#include <string_view>
#include <vector>

#include "generation/core/sample_results.hpp"
#include "standin.hpp"

namespace standin {
namespace {

// At most `n` bytes of UTF-8 text, never cutting a character.
std::string utf8_prefix(const std::string& s, size_t n) {
  if (s.size() <= n) return s;
  while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  return s.substr(0, n);
}

std::string text_field(const json& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The result text of a type-level key, in the form that key's splitter cuts, built from the
// passage it was sent.
std::string result_text_for(const std::string& sheet_type, const std::string& title, const std::string& passage) {
  return kestrin::sample_result_text(sheet_type, title, passage);
}

std::string reexplain_text(const json& j) {
  return "[stand-in explanation] " + text_field(j, "sheet_type") + " / " + text_field(j, "title") +
         "\n정답: " + text_field(j, "answer") + "\n" + utf8_prefix(text_field(j, "passage"), 60);
}

std::string more_choices_text(const json& j) {
  return "⑥ " + utf8_prefix(text_field(j, "passage"), 30) + "\n⑦ " + text_field(j, "title") + " " +
         text_field(j, "sheet_type");
}

const std::vector<const char*> kGenerationFields = {"username",      "sheet_type", "title",  "passage",
                                                    "custom_prompt", "ai",         "option", "os"};
const std::vector<const char*> kItemFields = {"username", "sheet_type", "title",      "passage",
                                              "question", "answer",     "explanation"};

// The token check and the body with every field the route takes (texts, `option` an object or
// an array); nullopt when an answer was already given.
std::optional<json> accepted_body(StandIn& s, const httplib::Request& req, httplib::Response& res,
                                  const std::vector<const char*>& fields) {
  if (!s.user_for_token(bearer_of(req))) {
    answer_json(res, 403, json{{"error", "Invalid or expired token"}});
    return std::nullopt;
  }
  json j = json::parse(req.body, nullptr, false);
  if (j.is_discarded() || !j.is_object()) {
    answer_json(res, 400, json{{"error", "Request body is not a JSON object"}, {"retries", 1}});
    return std::nullopt;
  }
  for (const char* field : fields) {
    const bool ok =
        j.contains(field) &&
        (std::string_view(field) == "option" ? (j[field].is_object() || j[field].is_array()) : j[field].is_string());
    if (!ok) {
      answer_json(res, 400, json{{"error", std::string("Missing field: ") + field}, {"retries", 1}});
      return std::nullopt;
    }
  }
  return j;
}

void register_generation(httplib::Server& server, StandIn& s) {
  server.Post("/process_passage", scripted(s, [&s](const httplib::Request& req, httplib::Response& res) {
                auto j = accepted_body(s, req, res, kGenerationFields);
                if (!j) return;
                answer_json(res, 200,
                            json{{"result", result_text_for((*j)["sheet_type"].get<std::string>(),
                                                            (*j)["title"].get<std::string>(),
                                                            (*j)["passage"].get<std::string>())}});
              }));

  server.Post("/process_재해설", scripted(s, [&s](const httplib::Request& req, httplib::Response& res) {
                auto j = accepted_body(s, req, res, kItemFields);
                if (!j) return;
                answer_json(res, 200, json{{"final_result", reexplain_text(*j)}});
              }));

  server.Post("/process_추가선지", scripted(s, [&s](const httplib::Request& req, httplib::Response& res) {
                auto j = accepted_body(s, req, res, kItemFields);
                if (!j) return;
                answer_json(res, 200, json{{"final_result", more_choices_text(*j)}});
              }));
}

const bool registered_generation = add_route_group("generation", &register_generation);

}  // namespace
}  // namespace standin
