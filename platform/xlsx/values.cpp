// Cell values: number texts, date serials and formats, cell references.
#include <charconv>
#include <cmath>
#include <cstdio>

#include "platform/xlsx/detail.hpp"

namespace kestrin::xlsx {

// Picks one of three layouts: whole values below 1e16 as plain digits, exponents -4 to 15 as
// decimals, the rest in scientific form. So 3.0 reads "3", 1234.5 reads "1234.5" and 1.5e-7 reads
// "1.5e-07".
std::string number_text(double value) {
  if (!std::isfinite(value)) return value != value ? "NaN" : (value > 0 ? "inf" : "-inf");
  // Negative zero compares equal to 0 as well, so its sign is dropped here.
  if (value == 0) return "0";
  if (std::fabs(value) < 1e16 && std::trunc(value) == value) {
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    return std::string(buf, r.ptr);
  }
  // The shortest digits that read back as the same double, laid out like Python's repr:
  // plain decimals for exponents -4..15, else d.ddde+XX.
  char buf[64];
  // Scientific form is used to take digits and exponent apart: 1234.5 gives "1.2345e+03", which
  // becomes digits "12345" and exponent 3. The sign is set aside first and put back at the end.
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  std::string s(buf, r.ptr);
  bool negative = s[0] == '-';
  if (negative) s.erase(0, 1);
  auto e = s.find('e');
  int exponent = std::stoi(s.substr(e + 1));
  std::string digits;
  for (char c : s.substr(0, e))
    if (c != '.') digits.push_back(c);
  std::string out;
  if (exponent >= -4 && exponent < 16) {
    if (exponent < 0) {
      // 0.05 has digits "5" and exponent -2, so one zero stands between the point and the digits.
      out = "0." + std::string(std::size_t(-exponent - 1), '0') + digits;
    } else {
      // With digits "12345" and exponent 3, four digits stand before the point: "1234.5".
      std::size_t point = std::size_t(exponent) + 1;
      if (digits.size() <= point) digits.append(point - digits.size(), '0');
      out = digits.substr(0, point);
      out += digits.size() > point ? "." + digits.substr(point) : ".0";
    }
  } else {
    out = digits.substr(0, 1);
    if (digits.size() > 1) out += "." + digits.substr(1);
    char ebuf[16];
    std::snprintf(ebuf, sizeof ebuf, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
    out += ebuf;
  }
  return negative ? "-" + out : out;
}

Cell Cell::make_number(double v) { return {CellKind::Number, number_text(v), v, {}}; }

// The text is made in the 1900 system. A serial that date_text refuses, such as -1, keeps the kind
// Date but shows its plain number.
Cell Cell::make_date(double serial) {
  Cell c{CellKind::Date, {}, serial, {}};
  c.text = detail::date_text(serial, false, detail::DateKind::Date).value_or(number_text(serial));
  return c;
}

// Returns a length in bytes, not units: the longest prefix that stays within the limit and ends
// between code points.
std::size_t cell_text_fit(std::string_view text) {
  // Every code point takes at least as many UTF-8 bytes as UTF-16 units: a short text fits.
  if (text.size() <= kMaxCellTextUnits) return text.size();
  std::size_t units = 0;
  for (std::size_t i = 0; i < text.size();) {
    char32_t cp;
    std::size_t bytes = kestrin::decode_utf8(text, i, cp);
    std::size_t width = 1;
    if (bytes == 0)
      bytes = 1;  // written as one U+FFFD
    else if (cp >= 0x10000)
      width = 2;  // a surrogate pair
    // The return is the start of the character that did not fit. With one unit left, a character
    // needing a surrogate pair is left out whole, not split.
    if (units + width > kMaxCellTextUnits) return i;
    units += width;
    i += bytes;
  }
  return text.size();
}

// Uses the same weights as cell_text_fit, over the whole text: an undecodable byte counts one
// unit, a code point from U+10000 up counts two.
std::size_t cell_text_units(std::string_view text) {
  std::size_t units = 0;
  for (std::size_t i = 0; i < text.size();) {
    char32_t cp;
    const std::size_t bytes = kestrin::decode_utf8(text, i, cp);
    units += bytes != 0 && cp >= 0x10000 ? 2 : 1;
    i += bytes == 0 ? 1 : bytes;
  }
  return units;
}

// Letters are digits 1 to 26 without a zero, hence the -1 in both steps: 28 gives B, then 27 / 26
// = 1 gives A, so "AB". A column out of range gives an empty text.
std::string column_letters(int column) {
  if (column < 1 || column > detail::kMaxColumns) return {};
  std::string s;
  while (column > 0) {
    int r = (column - 1) % 26;
    s.insert(s.begin(), char('A' + r));
    column = (column - 1) / 26;
  }
  return s;
}

}  // namespace kestrin::xlsx

namespace kestrin::xlsx::detail {

// The form written into XML. It has to be a finite number, so NaN and infinities become "0"; other
// values get the shortest digits that read back as the same double.
std::string number_lexical(double value) {
  if (!std::isfinite(value)) return "0";
  if (value == 0) return "0";
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, r.ptr);
}

std::optional<double> parse_number(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\n' || text.front() == '\r'))
    text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\n' || text.back() == '\r'))
    text.remove_suffix(1);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  double v = 0;
  auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  // The whole text must be a number, so "12a" fails. from_chars also accepts "inf" and "nan",
  // which the finite check turns away.
  if (r.ec != std::errc() || r.ptr != text.data() + text.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

// Strict: spaces, a leading plus, trailing characters and overflow all give nullopt. Negative
// values pass, so callers check the range themselves.
std::optional<int> parse_int(std::string_view text) {
  int v = 0;
  auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return std::nullopt;
  return v;
}

// At most three letters keeps the sum far from overflow. "AB" is 1 * 26 + 2 = 28; lower case
// counts as upper.
std::optional<int> parse_column_letters(std::string_view letters) {
  if (letters.empty() || letters.size() > 3) return std::nullopt;
  int col = 0;
  for (char c : letters) {
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    if (c < 'A' || c > 'Z') return std::nullopt;
    col = col * 26 + (c - 'A' + 1);
  }
  if (col > kMaxColumns) return std::nullopt;
  return col;
}

std::optional<CellRef> parse_cell_ref(std::string_view ref) {
  std::size_t i = 0;
  while (i < ref.size() && ((ref[i] >= 'A' && ref[i] <= 'Z') || (ref[i] >= 'a' && ref[i] <= 'z'))) ++i;
  auto col = parse_column_letters(ref.substr(0, i));
  // Refuses a text without a row part and rows with a leading zero such as "B012". "B12:C13" fails
  // just after, because parse_int must use up the whole rest.
  if (!col || i == ref.size() || ref[i] == '0') return std::nullopt;
  auto row = parse_int(ref.substr(i));
  if (!row || *row < 1 || *row > kMaxRows) return std::nullopt;
  return CellRef{*row, *col};
}

DateKind builtin_date_kind(int id) {
  if ((id >= 14 && id <= 17) || id == 22 || (id >= 27 && id <= 31) || id == 36 || (id >= 50 && id <= 54) || id == 57 ||
      id == 58)
    return DateKind::Date;
  if ((id >= 18 && id <= 21) || (id >= 32 && id <= 35) || (id >= 45 && id <= 47) || id == 55 || id == 56)
    return DateKind::Time;
  return DateKind::None;
}

// The flags are gathered over the whole section before deciding, because "m" depends on its
// company: "mm:ss" is Time, "yyyy-mm" and "mmm" are Date. Letters in quotes, after an escape or in
// brackets do not count.
DateKind format_code_date_kind(std::string_view code) {
  // Only the first section decides (positive numbers).
  bool date = false, time = false, month = false;
  for (std::size_t i = 0; i < code.size(); ++i) {
    char c = code[i];
    if (c == ';') break;
    if (c == '"') {
      auto end = code.find('"', i + 1);
      if (end == std::string_view::npos) break;
      i = end;
      continue;
    }
    if (c == '\\' || c == '_' || c == '*') {
      ++i;
      continue;
    }
    if (c == '[') {
      auto end = code.find(']', i + 1);
      if (end == std::string_view::npos) break;
      std::string inner = ascii_lower(code.substr(i + 1, end - i - 1));
      // [h], [mm], [ss] are elapsed times (durations), not clock times or dates.
      if (!inner.empty() && (inner[0] == 'h' || inner[0] == 'm' || inner[0] == 's') &&
          inner.find_first_not_of(inner[0]) == std::string::npos)
        return DateKind::None;
      i = end;
      continue;
    }
    switch (c) {
      case 'y':
      case 'Y':
      case 'd':
      case 'D':
        date = true;
        break;
      case 'h':
      case 'H':
      case 's':
      case 'S':
        time = true;
        break;
      case 'm':
      case 'M':
        month = true;
        break;
      default:
        break;
    }
  }
  if (date) return DateKind::Date;
  if (time) return DateKind::Time;  // "m" next to h or s is minutes
  if (month) return DateKind::Date;
  return DateKind::None;
}

namespace {
// Days since 1970-01-01 to civil date (proleptic Gregorian).
void civil_from_days(long long z, int& y, unsigned& m, unsigned& d) {
  // Counting from 1 March of year 0 puts the leap day at the end of a year, so one formula fits
  // the months. z = 0 gives era 4, yoe 369, doy 306 and mp 10, which is 1970-01-01.
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long yy = static_cast<long long>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y = static_cast<int>(yy + (m <= 2));
}

// The inverse of civil_from_days: January and February count as the last months of the year
// before.
long long days_from_civil(int y, unsigned m, unsigned d) {
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

constexpr long long kDays1899_12_30 = -25569;  // days_from_civil(1899, 12, 30)
constexpr long long kDays1904_01_01 = -24107;  // days_from_civil(1904, 1, 1)
}  // namespace

std::optional<std::string> date_text(double serial, bool date1904, DateKind kind) {
  if (!std::isfinite(serial) || serial < 0 || serial > 2958466) return std::nullopt;  // up to 9999-12-31
  // Rounding to whole seconds comes before the split, so 0.999999999 becomes day 1 at midnight and
  // not a time with 60 seconds.
  long long total_seconds = std::llround(serial * 86400.0);
  long long day = total_seconds / 86400;
  long long seconds = total_seconds % 86400;
  char buf[48];
  // A time format on a serial of one day or more falls through and shows date and time.
  if (kind == DateKind::Time && day == 0) {
    std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60, seconds % 60);
    return std::string(buf);
  }
  long long epoch_days;
  if (date1904) {
    epoch_days = kDays1904_01_01 + day;
  } else {
    // The 1900 system counts a 29 February 1900 that never was (serial 60).
    epoch_days = day < 60 ? kDays1899_12_30 + 1 + day : kDays1899_12_30 + day;
    if (day == 0) epoch_days = kDays1899_12_30;
  }
  int y;
  unsigned m, d;
  civil_from_days(epoch_days, y, m, d);
  if (seconds == 0)
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", y, m, d);
  else
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u %02lld:%02lld:%02lld", y, m, d, seconds / 3600, seconds / 60 % 60,
                  seconds % 60);
  return std::string(buf);
}

// Accepts a date, a date with time, or a time alone: "2024-01-15" gives 45306, with "T12:00:00"
// 45306.5.
std::optional<double> iso_to_serial(std::string_view iso, bool date1904) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0;
  double s = 0;
  std::string text(iso);
  int n = std::sscanf(text.c_str(), "%d-%d-%dT%d:%d:%lf", &y, &mo, &d, &h, &mi, &s);
  if (n < 3) {
    // A time alone: "10:20:30"
    if (std::sscanf(text.c_str(), "%d:%d:%lf", &h, &mi, &s) == 3) return (h * 3600 + mi * 60 + s) / 86400.0;
    return std::nullopt;
  }
  if (mo < 1 || mo > 12 || d < 1 || d > 31) return std::nullopt;
  long long days = days_from_civil(y, unsigned(mo), unsigned(d));
  double serial;
  if (date1904) {
    serial = double(days - kDays1904_01_01);
  } else {
    serial = double(days - kDays1899_12_30);
    // The counterpart of the shift in date_text: 1900-01-01 lies 2 days after 1899-12-30 but has
    // serial 1.
    if (serial < 61) serial -= 1;
  }
  return serial + (h * 3600 + mi * 60 + s) / 86400.0;
}

}  // namespace kestrin::xlsx::detail
