#pragma once
// The generation backend client: one generation request (POST /process_passage) with its repeats,
// the run's repeat over error results (fetch_and_retry_result), and the question editor's two
// single-item requests (POST /process_재해설, /process_추가선지).
//
// Only worker threads call it; a call blocks until an answer came or the attempts are used up.
// The client holds no mutable state: every call gets the login, the model and the prompt as
// copies, builds the `option` object from the request's own type, and so several threads may send
// at once. It never throws to its caller: a failure ends as no text, or as a text in place of a
// result. Its log lines go to the "app" logger at error level; the token never reaches a log.
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/json_state.hpp"

namespace kestrin {

inline constexpr const char* kRouteProcessPassage = "/process_passage";
inline constexpr const char* kRouteReexplain = "/process_재해설";
inline constexpr const char* kRouteMoreChoices = "/process_추가선지";
inline constexpr int kGenerationAttempts = 3;
inline constexpr int kErrorResultCalls = 4;  // fetch_and_retry_result

// "Windows", "MacOS", else the system's own name ("Linux").
std::string current_os_name();

// Who sends, and from where. Copied into every call.
struct RequestContext {
  std::string username;
  std::string token;  // bearer token of the login
  // A generation run holds processing_flag until its own end. A call from a single-item action
  // (false) clears the flag on a final failure.
  bool inside_run = true;
};

// One generation request; `ai` is a model id (a display name is mapped to its id, anything else is
// sent as it is).
struct GenerationRequest {
  std::string sheet_type;  // type-level key, e.g. "빈칸추론_Hard"
  std::string title;       // passage id
  std::string passage;     // as sent (sample before it for 동형문제_Normal)
  std::string custom_prompt;
  std::string ai = "gpt-4o";
};

// One single-item request of the question editor.
struct ItemRequest {
  std::string sheet_type;
  std::string title;
  std::string passage;
  std::string question;
  std::string answer;
  std::string explanation;
};

enum class FetchOutcome {
  Result,         // 200 with a text (result / final_result)
  NoResult,       // 200 without the field, or with null
  PolicyRefusal,  // 888: text is the server's `error`
  FailedItem,     // another status whose error holds "Failed to comply with condition": text "Error"
  Rejected,       // another status with a readable answer: logged, no text
  Refused,        // 403: final failure at once
  Unavailable,    // no readable answer after the last attempt (overload, no connection, time limit)
};
const char* fetch_outcome_name(FetchOutcome outcome);

struct FetchReport {
  std::optional<std::string> text;  // the result text, or the text in its place
  FetchOutcome outcome = FetchOutcome::Unavailable;
  int attempts = 0;      // requests sent
  long last_status = 0;  // HTTP status of the last answer, 0 when none came
  bool final_failure() const { return outcome == FetchOutcome::Refused || outcome == FetchOutcome::Unavailable; }
};

// Told to the caller when a request failed for good (Refused, Unavailable). Inside a run this is
// information only: the run's progress bar and STOP stay until the run's own end. A single-item
// action resets its busy sign and STOP from here. Called on the worker thread: a UI must post.
struct FailureNotice {
  std::string route;
  std::string sheet_type;
  std::string title;
  FetchOutcome outcome = FetchOutcome::Unavailable;
  bool inside_run = true;
  std::string status_text;  // one short line a caller may show
};

struct BackendClientConfig {
  std::string base_url;                // generation backend, e.g. "https://host"
  std::filesystem::path app_data_dir;  // make_questions_options.json lies here
  std::string os_name = current_os_name();
  std::chrono::milliseconds connect_timeout{15000};
  std::chrono::milliseconds generation_timeout{300000};  // one /process_passage attempt
  std::chrono::milliseconds action_timeout{120000};      // one single-item request
  // Waits between attempts (1 s, then 2 s). STOP does not shorten them; tests put a recorder here.
  std::function<void(std::chrono::milliseconds)> sleeper;
  // The model selected at this moment, read before every attempt; unset: the request's own `ai`.
  std::function<std::string()> selected_ai;
  std::function<void(const FailureNotice&)> on_final_failure;
};

// The exact request bodies: compact JSON, ", " and ": " between items, non-ASCII as \u escapes,
// fields in the backend's order.
std::string generation_request_body(const RequestContext& context, const GenerationRequest& request,
                                    const ojson& option, std::string_view os_name);
std::string item_request_body(const RequestContext& context, const ItemRequest& request);

class BackendClient {
 public:
  explicit BackendClient(BackendClientConfig config);

  // One generation request with up to three attempts. The option object and the selected model
  // are read again before every attempt; waits of 2^n seconds go through the sleeper.
  FetchReport fetch_result(const RequestContext& context, const GenerationRequest& request) const;

  // The run's call: fetch_result, repeated while the text is "Error", "Error - openAI 정책위반"
  // or "Error - Claude 정책위반", at most four calls; four such texts give "Error". Any other
  // outcome, no text included, is the item's result at once. STOP is not read here: the run
  // sees it between items.
  FetchReport fetch_and_retry_result(const RequestContext& context, const GenerationRequest& request) const;

  // One attempt each; the answer's final_result, or no text.
  FetchReport fetch_result_재해설(const RequestContext& context, const ItemRequest& request) const;
  FetchReport fetch_result_추가선지(const RequestContext& context, const ItemRequest& request) const;

  const BackendClientConfig& config() const { return config_; }

 private:
  FetchReport single_item(const std::string& route, const RequestContext& context, const ItemRequest& request) const;
  void wait(std::chrono::milliseconds duration) const;
  void final_failure(const std::string& route, const RequestContext& context, std::string_view sheet_type,
                     std::string_view title, FetchOutcome outcome) const;

  BackendClientConfig config_;
};

// Is this one of the error texts that the run asks again for?
bool is_retryable_error_result(std::string_view text);

}  // namespace kestrin
