/*
 * Turns error codes of libzip and pugixml into Korean sentences. The two functions that take a
 * code first log the library's own words with the place they arose, then pick the sentence by a
 * switch whose default catches the remaining codes. The other two describe faults that have no
 * library code, so they only build text and log nothing. No state is kept between calls.
 */
#include "platform/package_words.hpp"

#include <zip.h>

#include <pugixml.hpp>

#include "platform/logger.hpp"

namespace kestrin::package_words {
namespace {
// `words` may be null: "?" is logged then, because a std::string must not be built from a null
// pointer.
void log_library_words(std::string_view library, const char* words, std::string_view where) {
  Logger::get("package").warning(std::string(where) + ": " + std::string(library) + ": " + (words ? words : "?"));
}
}  // namespace

std::string zip_error(int code, const char* library_words, std::string_view where) {
  log_library_words("libzip", library_words, where);
  switch (code) {
    case ZIP_ER_NOZIP:
      return "zip 압축 파일이 아닙니다";
    case ZIP_ER_MULTIDISK:
      return "여러 조각으로 나뉜 압축 파일입니다";
    case ZIP_ER_CRC:
      return "내용이 저장된 검사값(CRC)과 맞지 않습니다";
    case ZIP_ER_INCONS:
      return "압축 파일의 목록과 항목의 앞머리가 서로 맞지 않습니다";
    case ZIP_ER_EXISTS:
      return "같은 이름의 항목이 두 번 있습니다";
    case ZIP_ER_COMPNOTSUPP:
      return "지원하지 않는 방식으로 압축된 항목이 있습니다";
    // An unsupported cipher, a missing password and a wrong one give the same answer: the entry is
    // encrypted.
    case ZIP_ER_ENCRNOTSUPP:
    case ZIP_ER_NOPASSWD:
    case ZIP_ER_WRONGPASSWD:
      return "암호화된 항목이 있습니다";
    case ZIP_ER_ZLIB:
    case ZIP_ER_COMPRESSED_DATA:
      return "압축된 내용이 손상되었습니다";
    case ZIP_ER_EOF:
      return "파일이 중간에 끊겼습니다";
    case ZIP_ER_READ:
    case ZIP_ER_SEEK:
    case ZIP_ER_TELL:
      return "파일을 읽는 중에 오류가 났습니다";
    case ZIP_ER_MEMORY:
      return "메모리가 부족합니다";
    default:
      return "압축 파일을 읽을 수 없습니다";
  }
}

std::string xml_error(int status, const char* library_words, std::string_view where) {
  log_library_words("XML", library_words, where);
  // The status comes as a plain int, so callers need no pugixml header; I/O and out-of-memory
  // statuses have no case and take the default.
  switch (static_cast<pugi::xml_parse_status>(status)) {
    case pugi::status_unrecognized_tag:
      return "알 수 없는 태그가 있습니다";
    case pugi::status_bad_pi:
      return "처리 명령이나 XML 선언이 잘못되었습니다";
    case pugi::status_bad_comment:
      return "주석이 잘못되었습니다";
    case pugi::status_bad_cdata:
      return "CDATA 구역이 잘못되었습니다";
    case pugi::status_bad_doctype:
      return "DOCTYPE이 잘못되었습니다";
    case pugi::status_bad_pcdata:
      return "텍스트가 잘못되었습니다";
    case pugi::status_bad_start_element:
      return "시작 태그가 잘못되었습니다";
    case pugi::status_bad_attribute:
      return "속성이 잘못되었습니다";
    case pugi::status_bad_end_element:
      return "끝 태그가 잘못되었습니다";
    case pugi::status_end_element_mismatch:
      return "시작 태그와 끝 태그가 맞지 않습니다";
    case pugi::status_no_document_element:
      return "내용이 비어 있습니다 (문서 요소가 없습니다)";
    case pugi::status_append_invalid_root:
      return "문서 요소가 둘 이상입니다";
    default:
      return "XML을 읽을 수 없습니다";
  }
}

// Meant for sizes that differ. Only `listed` is printed: with 100 listed, 101 inflated bytes read
// "larger than" and 80 read "different from", both naming 100.
std::string inflated_size_differs(std::uint64_t inflated, std::uint64_t listed) {
  return "압축을 푼 내용이 압축 파일의 목록에 적힌 크기(" + std::to_string(listed) + "바이트)" +
         (inflated > listed ? "보다 커서" : "와 달라") + " 프로그램마다 다르게 읽을 수 있습니다";
}

std::string directory_not_at_end() {
  return "압축 파일의 목록(중앙 디렉터리)과 끝 레코드 사이에 두 번째 목록이나 다른 데이터가 있어, "
         "프로그램마다 다르게 읽을 수 있습니다";
}

}  // namespace kestrin::package_words
