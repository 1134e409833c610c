/*
 * Posts generation and single-item requests to the backend as JSON with a bearer token and turns
 * each answer into a FetchReport. Generation has two layers of repeats: fetch_result repeats an
 * attempt whose answer is missing, unreadable or a passing server error, and
 * fetch_and_retry_result repeats the whole call when the text that came back is an error marker.
 * Single-item actions go out once. Both paths hand a request that got no usable answer to
 * final_failure, which may clear the shared processing_flag and notify the caller through a
 * callback.
 */
#include "generation/core/backend_client.hpp"

#include <thread>

#if !defined(_WIN32)
#include <sys/utsname.h>
#endif

#include "generation/core/generation_options.hpp"
#include "platform/http_client.hpp"
#include "platform/logger.hpp"
#include "shell/core/app_state.hpp"

namespace kestrin {
namespace {

using namespace std::chrono_literals;

constexpr const char* kUnknownServerError = "An unknown error occurred.";
constexpr const char* kFailedCondition = "Failed to comply with condition";

// `error` of an answer as text.
std::string error_text(const ojson& answer) {
  auto it = answer.find("error");
  // A missing or null error gives the fixed text; a value that is not a string is dumped as JSON,
  // so its details still reach the log.
  if (it == answer.end() || it->is_null()) return kUnknownServerError;
  if (it->is_string()) return it->get<std::string>();
  return it->dump();
}

std::string retries_text(const ojson& answer) {
  auto it = answer.find("retries");
  if (it == answer.end() || it->is_null()) return "1";
  if (it->is_string()) return it->get<std::string>();
  return it->dump();
}

// Why a request has no readable answer, for the "Unexpected error" line.
std::string transport_failure_text(const HttpResponse& r) {
  switch (r.failure) {
    case HttpFailure::Connect:
      return "connection failed: " + r.error;
    case HttpFailure::Timeout:
      return "no answer within the time limit: " + r.error;
    case HttpFailure::Tls:
      return "secure connection failed: " + r.error;
    default:
      return r.error.empty() ? std::string("request failed") : r.error;
  }
}

// Why a body that arrived cannot be used: cut off at the request's limit, or not a JSON object.
std::string unreadable_answer_text(const HttpResponse& r, std::size_t limit) {
  const std::string status = "status " + std::to_string(r.status);
  // Tested first because a body cut off at the limit would also fail to parse, and the size is the
  // real cause. The shift turns bytes into whole MiB: 16777216 >> 20 is 16.
  if (r.body_too_large)
    return status + ": the answer is too large (over the " + std::to_string(limit >> 20) + " MiB limit)";
  return status + ": the answer is not a JSON object";
}

void log_error(const std::string& line) { app_logger().error(line); }

}  // namespace

std::string current_os_name() {
#if defined(_WIN32)
  return "Windows";
#elif defined(__APPLE__)
  return "MacOS";
#else
  struct utsname u {};
  if (uname(&u) == 0 && u.sysname[0] != '\0') return u.sysname;
  return "Linux";
#endif
}

const char* fetch_outcome_name(FetchOutcome outcome) {
  // Without a default case, a compiler that checks enum switches can point out an enumerator that
  // has no name here.
  switch (outcome) {
    case FetchOutcome::Result:
      return "Result";
    case FetchOutcome::NoResult:
      return "NoResult";
    case FetchOutcome::PolicyRefusal:
      return "PolicyRefusal";
    case FetchOutcome::FailedItem:
      return "FailedItem";
    case FetchOutcome::Rejected:
      return "Rejected";
    case FetchOutcome::Refused:
      return "Refused";
    case FetchOutcome::Unavailable:
      return "Unavailable";
  }
  return "?";
}

// Compares the whole text, so a result that merely contains "Error" counts as a normal one. A bare
// "Error" is also what fetch_result sets for a FailedItem, which is how such items get repeated.
bool is_retryable_error_result(std::string_view text) {
  return text == "Error" || text == "Error - openAI 정책위반" || text == "Error - Claude 정책위반";
}

std::string generation_request_body(const RequestContext& context, const GenerationRequest& request,
                                    const ojson& option, std::string_view os_name) {
  ojson body = ojson::object();
  body["username"] = context.username;
  body["sheet_type"] = request.sheet_type;
  body["title"] = request.title;
  body["passage"] = request.passage;
  body["custom_prompt"] = request.custom_prompt;
  body["ai"] = ai_model_id(request.ai);
  body["option"] = option;
  body["os"] = std::string(os_name);
  return dump_json(body, JsonForm::compact_escaped());
}

std::string item_request_body(const RequestContext& context, const ItemRequest& request) {
  ojson body = ojson::object();
  body["username"] = context.username;
  body["sheet_type"] = request.sheet_type;
  body["title"] = request.title;
  body["passage"] = request.passage;
  body["question"] = request.question;
  body["answer"] = request.answer;
  body["explanation"] = request.explanation;
  return dump_json(body, JsonForm::compact_escaped());
}

BackendClient::BackendClient(BackendClientConfig config) : config_(std::move(config)) {}

void BackendClient::wait(std::chrono::milliseconds duration) const {
  if (config_.sleeper) {
    config_.sleeper(duration);
    return;
  }
  // STOP does not cut a wait short: the item in progress finishes, with its repeats, and the run
  // sees STOP before its next item.
  std::this_thread::sleep_for(duration);
}

// Called when the attempts are used up, when a single-item request gets no usable answer, and when
// generation is answered with 403. Outcomes such as NoResult, PolicyRefusal and Rejected return
// without it, so they neither touch processing_flag nor send a notice.
void BackendClient::final_failure(const std::string& route, const RequestContext& context, std::string_view sheet_type,
                                  std::string_view title, FetchOutcome outcome) const {
  // A run keeps processing_flag until its own end and goes on with its next item; only a
  // single-item action gives the flag back here.
  if (!context.inside_run) app_state().processing_flag = false;
  // The callback is optional, so the flag is handled before this check; outside a run the callback
  // already sees it cleared.
  if (!config_.on_final_failure) return;
  FailureNotice n;
  n.route = route;
  n.sheet_type = std::string(sheet_type);
  n.title = std::string(title);
  n.outcome = outcome;
  n.inside_run = context.inside_run;
  const std::string item = n.sheet_type + " (" + n.title + "): ";
  n.status_text = outcome == FetchOutcome::Refused ? item + "서버가 요청을 거부했습니다."
                                                   : item + "서버 응답이 없어 요청에 실패했습니다.";
  config_.on_final_failure(n);
}

FetchReport BackendClient::fetch_result(const RequestContext& context, const GenerationRequest& request) const {
  const std::string url = config_.base_url + percent_encode_path(kRouteProcessPassage);
  FetchReport report;
  for (int attempt = 0; attempt < kGenerationAttempts; ++attempt) {
    // The option object belongs to this request's type and is read afresh for every attempt.
    const ojson option = option_object_for(config_.app_data_dir, request.sheet_type);
    // The model is the one selected when the attempt goes out: the model window may change it
    // during a run.
    GenerationRequest sent = request;
    if (config_.selected_ai) sent.ai = config_.selected_ai();
    auto http = HttpRequest::post_json(url, generation_request_body(context, sent, option, config_.os_name));
    http.bearer(context.token).timeouts(config_.connect_timeout, config_.generation_timeout);
    const HttpResponse response = http_send(http);
    ++report.attempts;

    bool readable = true;  // false: repeat with "재시도중...", true: repeat with "다시 시도중입니다..."
    if (!response.answered()) {
      // Overwrites the status of an earlier attempt: a 500 followed by a timeout reports 0.
      report.last_status = 0;
      log_error("Unexpected error: " + transport_failure_text(response));
      readable = false;
    } else {
      const long status = response.status;
      report.last_status = status;
      // Decided before the body is parsed, so a 403 ends the call at once whatever it carries.
      if (status == 403) {
        log_error("서버에 연결할 수 없습니다. 관리자에게 문의하세요.");
        report.outcome = FetchOutcome::Refused;
        final_failure(kRouteProcessPassage, context, request.sheet_type, request.title, report.outcome);
        return report;
      }
      // Parsing comes before the remaining status checks, so a 500 with an HTML body is logged as
      // unreadable rather than by its code. It is repeated either way, but so is any other status,
      // such as 400, when its body is not a JSON object.
      const auto answer = parse_json(response.body);
      if (!answer || !answer->is_object()) {
        log_error("Unexpected error: " + unreadable_answer_text(response, http.max_body_bytes));
        readable = false;
      } else if (status == 200) {
        auto it = answer->find("result");
        // A missing or null result is a final answer without text and is not repeated; a result of
        // another type than text is treated as unreadable and repeated below.
        if (it == answer->end() || it->is_null()) {
          report.outcome = FetchOutcome::NoResult;
          return report;
        }
        if (it->is_string()) {
          report.outcome = FetchOutcome::Result;
          report.text = it->get<std::string>();
          return report;
        }
        log_error("Unexpected error: status 200: the result is not text");
        readable = false;
      } else if (status == 429 || status == 500 || status == 502) {
        // Leaves the outcome open and falls through to the wait at the end of the loop, as 503
        // does.
        log_error("Error code: " + std::to_string(status) + ". Attempt " + std::to_string(attempt + 1) + " of " +
                  std::to_string(kGenerationAttempts) + "\nServer error message: " + error_text(*answer));
      } else if (status == 503) {
        log_error("Error code: " + std::to_string(status) + ". Claude 서버에 문제가 있습니다. Attempt " +
                  std::to_string(attempt + 1) + " of " + std::to_string(kGenerationAttempts) +
                  "\nServer error message: " + error_text(*answer));
      } else if (status == 888) {
        log_error(
            "지문에 openAI 정책을 위반하는 내용이 있어 출제가 거부되었습니다. 자세한 사항은 관리자에게 문의해주세요.");
        report.outcome = FetchOutcome::PolicyRefusal;
        // The server's text decides what fetch_and_retry_result does next: exactly "Error - openAI
        // 정책위반" leads to another call, while other wording or no text ends there.
        auto it = answer->find("error");
        if (it != answer->end() && it->is_string()) report.text = it->get<std::string>();
        return report;
      } else {
        const std::string message = error_text(*answer);
        // The phrase may stand anywhere in the message. Setting the text to "Error" makes
        // fetch_and_retry_result call again, whereas a Rejected report has no text and goes
        // straight back.
        if (message.find(kFailedCondition) != std::string::npos) {
          report.outcome = FetchOutcome::FailedItem;
          report.text = "Error";
          return report;
        }
        log_error("Error: " + message + "\nTries: " + retries_text(*answer));
        report.outcome = FetchOutcome::Rejected;
        return report;
      }
    }

    // No wait follows the last attempt. The delay doubles from one second: attempt 0 waits 1 s,
    // attempt 1 waits 2 s, attempt 2 would wait 4 s.
    if (attempt + 1 < kGenerationAttempts) {
      log_error(readable ? "다시 시도중입니다..." : "재시도중...");
      wait(std::chrono::seconds(1 << attempt));
    }
  }
  report.outcome = FetchOutcome::Unavailable;
  final_failure(kRouteProcessPassage, context, request.sheet_type, request.title, report.outcome);
  return report;
}

// Repeats fetch_result only for the error texts. Reports without text, such as Refused or
// Unavailable, return at once, so final_failure runs at most once per item. The attempt count is a
// running total: calls that took 3 and 1 attempts report 4.
FetchReport BackendClient::fetch_and_retry_result(const RequestContext& context,
                                                  const GenerationRequest& request) const {
  FetchReport last;
  int attempts = 0;
  for (int call = 0; call < kErrorResultCalls; ++call) {
    FetchReport r = fetch_result(context, request);
    attempts += r.attempts;
    r.attempts = attempts;
    if (!r.text || !is_retryable_error_result(*r.text)) return r;
    last = std::move(r);
  }
  // Every call ended in an error text, so the marker is reduced to plain "Error" and even a
  // PolicyRefusal becomes FailedItem. last_status stays that of the last call.
  last.text = "Error";
  last.outcome = FetchOutcome::FailedItem;
  last.attempts = attempts;
  return last;
}

// Makes one attempt with no repeat. A status other than 200, 403 included, becomes Rejected
// without its body being parsed and without final_failure.
FetchReport BackendClient::single_item(const std::string& route, const RequestContext& context,
                                       const ItemRequest& request) const {
  const std::string url = config_.base_url + percent_encode_path(route);
  auto http = HttpRequest::post_json(url, item_request_body(context, request));
  http.bearer(context.token).timeouts(config_.connect_timeout, config_.action_timeout);
  const HttpResponse response = http_send(http);
  FetchReport report;
  report.attempts = 1;
  if (!response.answered()) {
    log_error("Unexpected error: " + transport_failure_text(response));
    report.outcome = FetchOutcome::Unavailable;
    final_failure(route, context, request.sheet_type, request.title, report.outcome);
    return report;
  }
  report.last_status = response.status;
  if (response.status != 200) {
    log_error("오류(code: " + std::to_string(response.status) + ")\n");
    report.outcome = FetchOutcome::Rejected;
    return report;
  }
  const auto answer = parse_json(response.body);
  if (!answer || !answer->is_object()) {
    log_error("Unexpected error: " + unreadable_answer_text(response, http.max_body_bytes));
    report.outcome = FetchOutcome::Unavailable;
    final_failure(route, context, request.sheet_type, request.title, report.outcome);
    return report;
  }
  // The text comes under "final_result" here, not "result". A value that is not a string counts as
  // NoResult, where fetch_result would try again.
  auto it = answer->find("final_result");
  if (it != answer->end() && it->is_string()) {
    report.outcome = FetchOutcome::Result;
    report.text = it->get<std::string>();
  } else {
    report.outcome = FetchOutcome::NoResult;
  }
  return report;
}

// Differs from fetch_result_추가선지 only in the route; the request body and the handling of the
// answer are shared.
FetchReport BackendClient::fetch_result_재해설(const RequestContext& context, const ItemRequest& request) const {
  return single_item(kRouteReexplain, context, request);
}

FetchReport BackendClient::fetch_result_추가선지(const RequestContext& context, const ItemRequest& request) const {
  return single_item(kRouteMoreChoices, context, request);
}

}  // namespace kestrin
