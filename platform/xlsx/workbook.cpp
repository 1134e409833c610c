// The workbook package: sheets, cells, styles and saves. See workbook.hpp for the contract.
#include "platform/xlsx/workbook.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <new>
#include <set>

#include <QString>

#include "platform/atomic_file.hpp"
#include "platform/logger.hpp"
#include "platform/xlsx/detail.hpp"
#include "platform/xlsx/row_change.hpp"
#include "platform/xlsx/row_parts.hpp"
#include "platform/xlsx/sheet_shape.hpp"
#include "platform/xlsx/stored_cell.hpp"
#include "platform/walk_steps.hpp"

namespace kestrin::xlsx {

using namespace detail;

// The order in which the SpreadsheetML schema wants a worksheet's children. It is handed to
// insert_ordered when sheetData, cols or dimension is missing, so the new element goes to its own
// place and not to the end, where spreadsheet programs may refuse the part.
const std::vector<std::string_view> detail::kWorksheetOrder = {"sheetPr",
                                                               "dimension",
                                                               "sheetViews",
                                                               "sheetFormatPr",
                                                               "cols",
                                                               "sheetData",
                                                               "sheetCalcPr",
                                                               "sheetProtection",
                                                               "protectedRanges",
                                                               "scenarios",
                                                               "autoFilter",
                                                               "sortState",
                                                               "dataConsolidate",
                                                               "customSheetViews",
                                                               "mergeCells",
                                                               "phoneticPr",
                                                               "conditionalFormatting",
                                                               "dataValidations",
                                                               "hyperlinks",
                                                               "printOptions",
                                                               "pageMargins",
                                                               "pageSetup",
                                                               "headerFooter",
                                                               "rowBreaks",
                                                               "colBreaks",
                                                               "customProperties",
                                                               "cellWatches",
                                                               "ignoredErrors",
                                                               "smartTags",
                                                               "drawing",
                                                               "legacyDrawing",
                                                               "legacyDrawingHF",
                                                               "drawingHF",
                                                               "picture",
                                                               "oleObjects",
                                                               "controls",
                                                               "webPublishItems",
                                                               "tableParts",
                                                               "extLst"};

namespace {

constexpr const char* kNsMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr const char* kNsRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
// The same namespace as the strict variant of the format writes it. relationship_prefix accepts a
// prefix bound to either one, but binds a new prefix to kNsRel.
constexpr const char* kNsRelStrict = "http://purl.oclc.org/ooxml/officeDocument/relationships";
constexpr const char* kNsPackageRels = "http://schemas.openxmlformats.org/package/2006/relationships";
constexpr const char* kRelWorksheet = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet";
constexpr const char* kRelStyles = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles";
constexpr const char* kCtWorksheet = "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml";
constexpr const char* kCtStyles = "application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml";

// The same kind of order for the children of the workbook element, used when sheets, bookViews or
// calcPr has to be added.
const std::vector<std::string_view> kWorkbookOrder = {"fileVersion",    "fileSharing",
                                                      "workbookPr",     "workbookProtection",
                                                      "bookViews",      "sheets",
                                                      "functionGroups", "externalReferences",
                                                      "definedNames",   "calcPr",
                                                      "oleSize",        "customWorkbookViews",
                                                      "pivotCaches",    "smartTagPr",
                                                      "smartTagTypes",  "webPublishing",
                                                      "fileRecoveryPr", "webPublishObjects",
                                                      "extLst"};
const std::vector<std::string_view> kStylesOrder = {"numFmts",      "fonts",   "fills",      "borders",
                                                    "cellStyleXfs", "cellXfs", "cellStyles", "dxfs",
                                                    "tableStyles",  "colors",  "extLst"};

// The smallest style sheet this layer starts from, used by create and by load_styles when a
// workbook has none. The second xf in cellXfs reads exactly as wrapped derives it from the first,
// so wrapping plain cells of a new workbook finds index 1 and adds nothing. Both fills are there
// because spreadsheet programs reserve the first two fill positions.
const char* kStylesXml =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\n"
    R"(<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
    R"(<fonts count="1"><font><sz val="11"/><color theme="1"/><name val="Calibri"/><family val="2"/><scheme val="minor"/></font></fonts>)"
    R"(<fills count="2"><fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/></fill></fills>)"
    R"(<borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders>)"
    R"(<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>)"
    R"(<cellXfs count="2"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/>)"
    R"(<xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0" applyAlignment="1"><alignment wrapText="1"/></xf></cellXfs>)"
    R"(<cellStyles count="1"><cellStyle name="Normal" xfId="0" builtinId="0"/></cellStyles>)"
    R"(<dxfs count="0"/><tableStyles count="0" defaultTableStyle="TableStyleMedium9" defaultPivotStyle="PivotStyleLight16"/>)"
    R"(</styleSheet>)";

// An empty sheet with the relationships namespace already bound to "r". The caller passes selected
// for the one sheet that is to be the active tab: add_sheet for the first sheet, replace_sheet
// when the replaced sheet is active.
std::string worksheet_xml(bool selected) {
  return std::string(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)") + "\n" +
         R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
         R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
         R"(<dimension ref="A1"/><sheetViews><sheetView )" +
         (selected ? std::string(R"(tabSelected="1" )") : std::string()) +
         R"(workbookViewId="0"/></sheetViews><sheetFormatPr defaultRowHeight="15"/><sheetData/>)"
         R"(<pageMargins left="0.7" right="0.7" top="0.75" bottom="0.75" header="0.3" footer="0.3"/></worksheet>)";
}

Status damaged(const std::string& why) {
  return Status::failure(ErrorCode::NotXlsx, "손상되었거나 올바른 xlsx 파일이 아닙니다 (" + why + ")");
}

Status called_off() { return Status::failure(ErrorCode::Cancelled, "읽기를 멈췄습니다"); }

bool ends_with(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// A shared string item or inline string: <t> directly, or rich runs <r><t>; phonetic runs skipped.
std::string rich_text(const pugi::xml_node& n) {
  std::string out;
  // The runs are joined without a separator: runs "ab" and "c" give "abc". Their formatting does
  // not reach the returned text.
  for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
    if (is(c, "t")) {
      out += node_text(c);
    } else if (is(c, "r")) {
      for (pugi::xml_node t = c.first_child(); t; t = t.next_sibling())
        if (is(t, "t")) out += node_text(t);
    }
  }
  // A text without escapes is the text itself: no copy of it.
  if (out.find('_') == std::string::npos) return out;
  return decode_cell_string(out);
}

// Quotes every name, whether it needs it or not, and doubles apostrophes inside it: Q'1 becomes
// 'Q''1'. A quoted name is valid in a formula in all cases, so callers need no test of their own.
std::string quote_sheet(std::string_view name) {
  std::string out = "'";
  for (char c : name) {
    if (c == '\'')
      out += "''";
    else
      out.push_back(c);
  }
  return out + "'";
}

// Tells whether a byte can belong to an unquoted name. Bytes from 0x80 up count, so a non-ASCII
// letter in front of a name keeps sheet_refs from matching the tail of a longer name.
bool ident_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
         static_cast<unsigned char>(c) >= 0x80;
}

// Positions of references to a sheet ("Name!" or "'Name'!") in a formula text.
std::vector<std::pair<std::size_t, std::size_t>> sheet_refs(std::string_view text, std::string_view name) {
  // Each pair is a byte offset and a length that includes the "!". In "SUM(Data!A1,MyData!B2)" the
  // name Data is found once, at 4 with length 5; the second place is passed over because "y"
  // stands before it.
  std::vector<std::pair<std::size_t, std::size_t>> found;
  const std::string quoted = quote_sheet(name) + "!";
  const std::string plain = std::string(name) + "!";
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Text inside double quotes is a string constant and no reference. A doubled quote inside a
    // string flips the flag twice, so the state after it is right again.
    if (text[i] == '"') in_string = !in_string;
    if (in_string) continue;
    // "[1]Name!A1" and "'[1]Name'!A1" name a sheet of another workbook: not ours.
    const bool external = i > 0 && text[i - 1] == ']';
    if (external) continue;
    if (text.compare(i, quoted.size(), quoted) == 0) {
      found.push_back({i, quoted.size()});
      // Steps over the match, leaving the loop's own ++i to move to the character after the "!".
      i += quoted.size() - 1;
    } else if (text.compare(i, plain.size(), plain) == 0 &&
               (i == 0 || (!ident_char(text[i - 1]) && text[i - 1] != '\''))) {
      found.push_back({i, plain.size()});
      i += plain.size() - 1;
    }
  }
  return found;
}

// Serial of 1904-01-01 in the 1900 date system.
constexpr double kDays1904Offset = 1462;

}  // namespace

// The state of one open workbook. The package stays in zip as its source, and a part is parsed
// into xml when first asked for. Edits change those trees and mark them; save_to then serialises
// the marked ones and copies the other entries as they are. Parts are owned by shared pointers in
// xml, and workbook, workbook_rels, styles and shared_part are plain pointers into it, so those
// parts must not be removed while the pointers are in use.
struct Workbook::Impl final : PartAccess {
  std::filesystem::path path;
  OpenMode mode = OpenMode::Edit;
  OpenLimits limits;
  ZipReader zip;
  // Bytes that load_part has unpacked so far, held against limits.max_total_uncompressed. A failed
  // or cancelled load gives its share back; removing a part does not.
  std::uint64_t inflated = 0;
  std::uint64_t parsed = 0;  // memory the parsed parts took, against limits.max_parsed_bytes
  bool modified = false;
  std::vector<std::string> cut_cells;  // references of the cells the current write cut at the limit

  // Keys are lower-case because part names in a package are compared without regard to case.
  std::map<std::string, std::shared_ptr<XmlPart>> xml;  // parsed parts, by lower-case name
  // A source entry cannot be taken out of zip, so its removal is noted here and save_to leaves it
  // out. New parts that replace a source entry are not listed in added: they are written in that
  // entry's place.
  std::set<std::string> deleted;                        // source entries removed (lower-case)
  std::vector<std::string> added;                       // new parts (lower-case), in the order added
  std::map<std::string, std::string> added_names;       // their names as made

  std::string workbook_part;
  XmlPart* workbook = nullptr;
  XmlPart* workbook_rels = nullptr;
  // A handle into the workbook's tree. Each SheetInfo in sheets holds its own sheet element below
  // it, and both follow the same order.
  pugi::xml_node sheets_node;
  std::vector<SheetInfo> sheets;
  bool date1904 = false;

  // Styles, loaded when a number needs its format or a write needs a style.
  bool styles_loaded = false;
  XmlPart* styles = nullptr;
  pugi::xml_node cell_xfs;
  // The index in this list is the style number that a cell's "s" attribute names. xf_dates runs
  // parallel to it, so a new xf must be added to both.
  std::vector<pugi::xml_node> xfs;
  std::vector<DateKind> xf_dates;
  std::map<std::string, int> xf_keys;  // serialised xf -> index, filled when a style is derived
  bool xf_keys_built = false;
  // From a style to the same style with wrapping, so a long column in one style derives it once.
  std::map<int, int> wrap_of;

  bool shared_loaded = false;
  // Runs parallel to shared_nodes: the readable text here, the element there, both at the index
  // that cells of type "s" name.
  std::vector<std::string> shared;
  XmlPart* shared_part = nullptr;
  std::vector<pugi::xml_node> shared_nodes;  // the items of `shared`
  std::map<std::string, int> shared_keys;    // serialised item -> index, built when first needed
  bool shared_keys_built = false;

  // Which workbook this is, for the cells read from it (Cell::stored): its file, or one workbook
  // held in memory. A stored cell goes back as stored only into the workbook it came from.
  std::string origin;
  bool keep_stored = true;  // reads keep each cell's stored form (not for text-only reads)
  // The owner's cancel check, set for the length of a read (Workbook::set_cancel_check).
  const std::function<bool()>* cancel = nullptr;
  // The pointer is null outside a read, and the function it points at may be empty; in both cases
  // nothing is cancelled.
  bool cancelled() const { return cancel && *cancel && (*cancel)(); }
  bool calc_chain_dropped = false;
  bool full_calc_marked = false;

  // ---- parts ----------------------------------------------------------------------------

  bool part_exists(const std::string& part) const override {
    // A parsed tree alone does not make a part exist. It must be listed as added, or be a source
    // entry that has not been deleted.
    std::string key = ascii_lower(part);
    if (xml.count(key) && (std::find(added.begin(), added.end(), key) != added.end())) return true;
    auto e = zip.find(part);
    return e && !deleted.count(key);
  }

  // Gives the parsed part, from xml when it was loaded before. The pointer belongs to xml and
  // lives until the part is removed or replaced. A missing part is an error when must_exist is
  // set; otherwise the call succeeds with out null, so such callers check both the status and the
  // pointer.
  Status load_part(const std::string& part, XmlPart*& out, bool must_exist) override {
    out = nullptr;
    std::string key = ascii_lower(part);
    auto it = xml.find(key);
    if (it != xml.end()) {
      out = it->second.get();
      return {};
    }
    auto entry = zip.find(part);
    if (!entry || deleted.count(key)) {
      if (must_exist) return damaged("없는 파트: " + valid_utf8(part));
      return {};
    }
    // A part may take the smaller of its own limit and what is left of the total. With a total of
    // 100, 70 already used and a part limit of 50, it may take 30. The comparison comes first
    // because the values are unsigned.
    std::uint64_t budget = limits.max_total_uncompressed > inflated ? limits.max_total_uncompressed - inflated : 0;
    std::string data;
    if (cancelled()) return called_off();
    Status s = zip.read(*entry, data, std::min<std::uint64_t>(limits.max_part_uncompressed, budget), cancel);
    if (!s) return s;
    if (cancelled()) return called_off();
    const std::size_t size = data.size();
    inflated += size;
    auto tree = std::make_shared<XmlPart>();
    // What the text holds is noted before the parse, which changes it where it lies.
    tree->invalid_utf8 = !is_valid_utf8(data);
    // A numeric character reference can bring in a character that the raw bytes do not show, so a
    // text with one is not counted as already checked.
    const bool no_references = data.find("&#") == std::string::npos;
    // The parse works in place on this buffer, so the text has to belong to the part before the
    // parse and stay with it as long as the tree does.
    tree->source = std::move(data);
    std::uint64_t left = limits.max_parsed_bytes > parsed ? limits.max_parsed_bytes - parsed : 0;
    const std::uint64_t before = left;
    bool utf8_source = false;
    // The parse lowers left by the memory it takes, so before - left is what this part cost.
    s = parse_xml_in_place(tree->source, tree->doc, part, &left, &utf8_source);
    if (!s) {
      // A part that fails to parse is not kept, so its bytes are taken off again and a later try
      // is not charged twice.
      inflated -= size;
      return s;
    }
    parsed += before - left;
    // A cancel that arrives during the parse drops the finished tree and undoes both counts. The
    // part is then as if it had not been asked for, and the next read loads it anew.
    if (cancelled()) {
      parsed -= before - left;
      inflated -= size;
      return called_off();
    }
    tree->texts_valid = utf8_source && !tree->invalid_utf8 && no_references;
    out = tree.get();
    xml[key] = std::move(tree);
    return {};
  }

  // The text of a part of the package, read and not kept, within the limit a load keeps to.
  Status read_unkept(const std::string& part, std::string& text) const {
    // Works on the package's own bytes and touches neither xml nor the running totals, so a check
    // can go through many sheets without using up the budget for loads.
    auto entry = zip.find(part);
    if (!entry || deleted.count(ascii_lower(part))) return damaged("없는 파트: " + valid_utf8(part));
    return zip.read(*entry, text, limits.max_part_uncompressed);
  }

  // Puts a tree under a part name, replacing any that was there. When the source holds an entry of
  // that name, its deletion is withdrawn and the dirty tree is written in its place on save.
  // Otherwise the name is added once, in the case it was given. Relationships and the content type
  // are the caller's work.
  std::shared_ptr<XmlPart> new_part(const std::string& part, const std::string& text) override {
    std::string key = ascii_lower(part);
    auto p = std::make_shared<XmlPart>();
    p->doc.load_buffer(text.data(), text.size(), pugi::parse_default | pugi::parse_declaration | pugi::parse_ws_pcdata);
    p->dirty = true;
    xml[key] = p;
    if (zip.find(part)) {
      deleted.erase(key);
    } else if (std::find(added.begin(), added.end(), key) == added.end()) {
      added.push_back(key);
      added_names[key] = part;
    }
    modified = true;
    return p;
  }

  // Forgets a part whether it is new or from the source. Erasing it from xml frees the tree unless
  // someone else shares it, as SheetInfo::xml does, so plain pointers to the part must not be used
  // afterwards. Relationships that name the part and its content type are left to the callers.
  void remove_part(const std::string& part) {
    std::string key = ascii_lower(part);
    xml.erase(key);
    auto it = std::find(added.begin(), added.end(), key);
    if (it != added.end()) added.erase(it);
    added_names.erase(key);
    if (zip.find(part)) deleted.insert(key);
    modified = true;
  }

  // Called after a change to a part's tree: dirty makes save_to write it, modified reports the
  // change outside. The texts are no longer those checked at loading, so reads have to check them
  // again.
  void mark(XmlPart* p) override {
    p->dirty = true;
    p->texts_valid = false;
    modified = true;
  }
  void mark(const std::shared_ptr<XmlPart>& p) { mark(p.get()); }

  // Every part name present now (source entries not removed, and new parts).
  std::vector<std::string> all_parts() const {
    std::vector<std::string> out;
    for (const auto& e : zip.entries())
      if (!e.part.empty() && !deleted.count(ascii_lower(e.part))) out.push_back(e.part);
    for (const auto& key : added) out.push_back(added_names.at(key));
    count_walk_steps(zip.entries().size() + added.size());
    return out;
  }

  // ---- content types and relationships ---------------------------------------------------

  Status content_types(XmlPart*& out) override { return load_part("[Content_Types].xml", out, true); }

  // An entry for the part that is already there gets the new type, so a part is not listed twice.
  // Names in the content types begin with a slash, unlike the names used elsewhere in this struct.
  Status add_override(const std::string& part, const char* type) override {
    XmlPart* ct;
    Status s = content_types(ct);
    if (!s) return s;
    pugi::xml_node root = ct->doc.document_element();
    std::string name = "/" + part;
    for (pugi::xml_node o = root.first_child(); o; o = o.next_sibling())
      if (is(o, "Override") && ascii_lower(o.attribute("PartName").value()) == ascii_lower(name)) {
        o.attribute("ContentType").set_value(type);
        mark(ct);
        return {};
      }
    pugi::xml_node o = root.append_child((prefix_of(root) + "Override").c_str());
    o.append_attribute("PartName").set_value(name.c_str());
    o.append_attribute("ContentType").set_value(type);
    mark(ct);
    return {};
  }

  void remove_override(const std::string& part) {
    XmlPart* ct;
    if (!content_types(ct)) return;
    pugi::xml_node root = ct->doc.document_element();
    std::string name = ascii_lower("/" + part);
    for (pugi::xml_node o = root.first_child(); o;) {
      pugi::xml_node next = o.next_sibling();
      if (is(o, "Override") && ascii_lower(o.attribute("PartName").value()) == name) {
        root.remove_child(o);
        mark(ct);
      }
      o = next;
    }
  }

  // `preferred`: the id to give it when no relationship has it yet.
  std::string add_relationship(XmlPart* rels, const char* type, const std::string& target,
                               const std::string& preferred = {}) override {
    // The loop ends at once when the preferred id is set and free. Otherwise it counts up from
    // rId1: with rId1 and rId3 taken, it gives rId2.
    std::set<std::string> ids;
    for (const auto& r : relationships(rels)) ids.insert(r.id);
    std::string id = preferred;
    for (int n = 1; id.empty() || ids.count(id); ++n) id = "rId" + std::to_string(n);
    pugi::xml_node root = rels->doc.document_element();
    pugi::xml_node r = root.append_child((prefix_of(root) + "Relationship").c_str());
    r.append_attribute("Id").set_value(id.c_str());
    r.append_attribute("Type").set_value(type);
    r.append_attribute("Target").set_value(target.c_str());
    mark(rels);
    return id;
  }

  // Parts the package cannot lose: the workbook with its relationships, the content types,
  // the sheets still listed, and what the workbook itself points at (styles, shared strings).
  std::set<std::string> protected_parts() const {
    // The answer follows the present state of sheets and of the workbook's relationships. A sheet
    // therefore has to be taken out of both before its part can be freed.
    std::set<std::string> keys = {ascii_lower(workbook_part), ascii_lower(rels_part_of(workbook_part)),
                                  "[content_types].xml", "_rels/.rels"};
    for (const auto& info : sheets) keys.insert(ascii_lower(info.part));
    for (const auto& r : relationships(workbook_rels))
      if (!r.external)
        if (auto t = resolve_target(workbook_part, r.target)) keys.insert(ascii_lower(*t));
    return keys;
  }

  // The source part of a rels part: "a/_rels/b.xml.rels" -> "a/b.xml"; "" when it is none.
  static std::string rels_source(const std::string& rels) {
    // Cuts out "_rels/" (6 characters) and the ending ".rels" (5 characters). The package's own
    // "_rels/.rels" also gives an empty text, which is the base for resolving its targets.
    auto pos = rels.rfind("_rels/");
    if (pos == std::string::npos || rels.size() < pos + 6 + 5 || !ends_with(ascii_lower(rels), ".rels")) return {};
    std::string source = rels.substr(0, pos) + rels.substr(pos + 6);
    return source.substr(0, source.size() - 5);
  }

  // How many internal relationships of the whole package point at each part (lower-case names).
  std::map<std::string, int> reference_counts() {
    // Loads every relationships part, the package's own included, and skips those that cannot be
    // read. Two relationships from one part to the same target count as two, which matches how
    // remove_part_tree takes them off one by one.
    std::map<std::string, int> counts;
    for (const auto& p : all_parts()) {
      if (!ends_with(ascii_lower(p), ".rels")) continue;
      XmlPart* rels = nullptr;
      if (!load_part(p, rels, false) || !rels) continue;
      const std::string source = rels_source(p);
      for (const auto& r : relationships(rels))
        if (!r.external)
          if (auto t = resolve_target(source, r.target)) ++counts[ascii_lower(*t)];
    }
    return counts;
  }

  // Removes parts with their relationships, then every part they pointed at that nothing else
  // points at any more, with their content-type entries. Parts still referred to stay. Linear in
  // the package's relationships: the references are counted once.
  void remove_part_tree(const std::vector<std::string>& roots, bool roots_unconditionally) override {
    // The counts describe the package before anything is removed. A root that is not forced goes
    // only when nothing points at it any more, so the caller removes the relationship that leads
    // to it first.
    std::map<std::string, int> counts = reference_counts();
    const std::set<std::string> kept = protected_parts();
    std::vector<std::pair<std::string, bool>> work;
    for (const auto& r : roots) work.push_back({r, roots_unconditionally});
    std::set<std::string> done, removed_types;
    // Works through a stack in place of recursion. If two sheets use one drawing and one of them
    // goes, the drawing's count falls from 2 to 1 and it stays; when the second sheet is a root
    // too, the count reaches 0 and the drawing goes.
    while (!work.empty()) {
      auto [part, forced] = work.back();
      work.pop_back();
      const std::string key = ascii_lower(part);
      // A part already handled is passed over, so parts that point at each other do not keep the
      // loop running.
      if (!done.insert(key).second || !part_exists(part)) continue;
      if (!forced) {
        auto c = counts.find(key);
        if (kept.count(key) || (c != counts.end() && c->second > 0)) {
          done.erase(key);  // another removal may still free it
          continue;
        }
      }
      std::string rels_name = rels_part_of(part);
      XmlPart* rels = nullptr;
      // The relationships are read while they still exist, since they name the parts that may
      // become free. Each target loses one count and is then tried.
      if (part_exists(rels_name) && load_part(rels_name, rels, false) && rels) {
        for (const auto& r : relationships(rels)) {
          if (r.external) continue;
          if (auto t = resolve_target(part, r.target)) {
            --counts[ascii_lower(*t)];
            work.push_back({*t, false});
          }
        }
      }
      // The relationships part goes along with its part; left behind, it would describe a part
      // that is no longer there.
      if (part_exists(rels_name)) remove_part(rels_name);
      remove_part(part);
      // The names are collected so that the content types are walked once for all removed parts.
      removed_types.insert("/" + key);
    }
    remove_overrides(removed_types);
  }
  void remove_part_tree(const std::string& first, bool first_unconditionally) {
    remove_part_tree(std::vector<std::string>{first}, first_unconditionally);
  }

  // Content-type entries of removed parts (lower-case "/name"), in one pass.
  void remove_overrides(const std::set<std::string>& names) {
    if (names.empty()) return;
    XmlPart* ct;
    if (!content_types(ct)) return;
    pugi::xml_node root = ct->doc.document_element();
    std::uint64_t steps = 0;
    for (pugi::xml_node o = root.first_child(); o; ++steps) {
      // The next sibling is taken first, because removing a node ends its links to its neighbours.
      pugi::xml_node next = o.next_sibling();
      if (is(o, "Override") && names.count(ascii_lower(o.attribute("PartName").value()))) {
        root.remove_child(o);
        mark(ct);
      }
      o = next;
    }
    count_walk_steps(steps);
  }

  // A cached calculation chain lists formula cells by position; after edits it is stale and
  // spreadsheet programs rebuild it when it is missing.
  void drop_calc_chain() override {
    if (calc_chain_dropped) return;
    // Set before the work, so the many writes that call this look for the chain once. Nothing here
    // creates a chain, so the flag does not need to be taken back.
    calc_chain_dropped = true;
    for (const auto& r : relationships(workbook_rels)) {
      if (!ends_with(r.type, "/calcChain")) continue;
      auto target = resolve_target(workbook_part, r.target);
      // The relationship goes before the part. While it stands, remove_part_tree counts a
      // reference and also finds the part among the protected ones, and would keep it.
      workbook_rels->doc.document_element().remove_child(r.node);
      mark(workbook_rels);
      if (target) remove_part_tree(*target, false);
    }
  }

  // Spreadsheet programs keep a formula's stored result until they recalculate. A formula this
  // layer wrote in a new form (moved, or new in its cell) asks for a full recalculation when the
  // file is next opened; the stored results stay for the readers that take them as they are.
  void recalc_on_load() override {
    if (full_calc_marked || !workbook) return;
    // Once per workbook is enough: the request lives in the workbook part and is not taken back
    // here. A workbook that already asks for the recalculation is left unmarked.
    full_calc_marked = true;
    pugi::xml_node root = workbook->doc.document_element();
    if (!root) return;
    pugi::xml_node calc = child(root, "calcPr");
    if (!calc) calc = insert_ordered(root, "calcPr", kWorkbookOrder);
    if (std::string_view(calc.attribute("fullCalcOnLoad").value()) == "1") return;
    if (!calc.attribute("fullCalcOnLoad")) calc.append_attribute("fullCalcOnLoad");
    calc.attribute("fullCalcOnLoad").set_value("1");
    mark(workbook);
  }

  // ---- open ---------------------------------------------------------------------------

  Status load_package(std::string bytes, bool allow_no_sheets) {
    // An empty file opens in libzip as an archive without entries.
    if (bytes.empty())
      return damaged("파일이 비어 있습니다(0바이트). 저장하다 끊긴 파일일 수 있으니 백업본이나 다른 사본을 여십시오");
    Status s = zip.open(std::move(bytes), limits);
    if (!s) return s;
    if (!zip.find("[Content_Types].xml")) return damaged("[Content_Types].xml이 없습니다");
    // The content types are read at once: every later change of parts writes them, and a package
    // whose list cannot be read is said to be damaged when it opens, not first at a row change.
    XmlPart* types = nullptr;
    s = content_types(types);
    if (!s) return s;
    // The workbook part from the package relationships; xl/workbook.xml when they are missing.
    workbook_part.clear();
    XmlPart* root_rels = nullptr;
    s = load_part("_rels/.rels", root_rels, false);
    if (!s) return s;
    // The type is matched by its ending, so the transitional and the strict form of the
    // relationship are both found. The first internal match wins.
    for (const auto& r : relationships(root_rels))
      if (ends_with(r.type, "/officeDocument") && !r.external)
        if (auto t = resolve_target("", r.target)) {
          workbook_part = *t;
          break;
        }
    if (workbook_part.empty()) workbook_part = "xl/workbook.xml";
    if (!zip.find(workbook_part)) return damaged("워크북 파트가 없습니다");
    s = load_part(workbook_part, workbook, true);
    if (!s) return s;
    pugi::xml_node root = workbook->doc.document_element();
    if (!is(root, "workbook")) return damaged("워크북이 아닙니다");
    s = load_part(rels_part_of(workbook_part), workbook_rels, true);
    if (!s) return s;
    if (!is(workbook_rels->doc.document_element(), "Relationships"))
      return damaged("워크북 관계 파트가 잘못되었습니다");
    if (pugi::xml_node pr = child(root, "workbookPr")) {
      std::string v = ascii_lower(pr.attribute("date1904").value());
      date1904 = v == "1" || v == "true";
    }
    sheets_node = child(root, "sheets");
    // A workbook without a sheets element gets one here, so that add_sheet has a place to insert
    // into. That matters for create, which loads a package without sheets.
    if (!sheets_node) sheets_node = insert_ordered(root, "sheets", kWorkbookOrder);
    std::map<std::string, Relationship> by_id;
    for (auto& r : relationships(workbook_rels)) by_id[r.id] = r;
    for (pugi::xml_node sh = sheets_node.first_child(); sh; sh = sh.next_sibling()) {
      if (!is(sh, "sheet")) continue;
      SheetInfo info;
      info.node = sh;
      // Names are shown and compared as text: damaged UTF-8 in one is replaced where it is read.
      if (!is_valid_utf8(sh.attribute("name").value())) {
        // The node is corrected in memory, because the name is also used for later comparisons and
        // messages.
        sh.attribute("name").set_value(valid_utf8(sh.attribute("name").value()).c_str());
        workbook->dirty = true;  // written repaired with the next save (no edit of its own)
      }
      const std::string_view id = prefixed_attribute(sh, "id").value();
      auto it = by_id.find(std::string(id));
      // A sheet whose relationship is missing or leads outside the package has no contents to
      // show. The workbook is refused here, so a later save cannot carry on without them.
      if (it == by_id.end() || it->second.external)
        return damaged(
            "'" + valid_utf8(sh.attribute("name").value()) + "' 시트가 " +
            (id.empty() ? std::string("가리키는 관계(r:id)가 비어 있어")
                        : "가리키는 관계(r:id \"" + valid_utf8(id) + "\")가 없어") +
            " 시트의 내용을 찾을 수 없습니다. Excel에서 이 파일을 열어 그 시트를 지우거나 다시 저장한 뒤 여십시오");
      auto target = resolve_target(workbook_part, it->second.target);
      if (!target || !zip.find(*target)) return damaged("시트 파트가 없습니다");
      info.part = *target;
      // Taken from the relationship type, so chart sheets and other kinds are known without
      // parsing their part.
      info.worksheet = ends_with(it->second.type, "/worksheet");
      sheets.push_back(std::move(info));
    }
    // An empty list is accepted from create alone, which adds its first sheet right after loading.
    if (sheets.empty() && !allow_no_sheets) return damaged("시트가 없습니다");
    return {};
  }

  // ---- styles ---------------------------------------------------------------------------

  std::string styles_part_name() const {
    for (const auto& r : relationships(workbook_rels))
      if (ends_with(r.type, "/styles") && !r.external)
        if (auto t = resolve_target(workbook_part, r.target)) return *t;
    return {};
  }

  Status load_styles(bool create) {
    // A workbook without styles counts as loaded with styles null. That is enough for reading, but
    // a write passes create and goes on to make the part.
    if (styles_loaded && (styles || !create)) return {};
    std::string part = styles_part_name();
    if (!part.empty() && part_exists(part)) {
      Status s = load_part(part, styles, true);
      if (!s) return s;
    } else if (create) {
      part = relative_target("", workbook_part);  // folder of the workbook
      // The new part goes into the workbook's folder: "styles.xml", or "styles2.xml" and so on
      // when the name is taken.
      std::string folder = workbook_part.substr(0, workbook_part.rfind('/') + 1);
      part = folder + "styles.xml";
      for (int n = 2; part_exists(part); ++n) part = folder + "styles" + std::to_string(n) + ".xml";
      styles = new_part(part, kStylesXml).get();
      add_relationship(workbook_rels, kRelStyles, relative_target(workbook_part, part));
      Status s = add_override(part, kCtStyles);
      if (!s) return s;
    }
    // From here the lists are rebuilt from the tree. They are cleared together, because xfs,
    // xf_dates and the two lookups all speak of the same indices.
    styles_loaded = true;
    xfs.clear();
    xf_dates.clear();
    xf_keys.clear();
    xf_keys_built = false;
    wrap_of.clear();
    if (!styles) return {};
    pugi::xml_node root = styles->doc.document_element();
    std::map<int, std::string> codes;
    if (pugi::xml_node nf = child(root, "numFmts"))
      for (pugi::xml_node f = nf.first_child(); f; f = f.next_sibling())
        if (is(f, "numFmt")) codes[int_attr(f, "numFmtId", -1)] = f.attribute("formatCode").value();
    cell_xfs = child(root, "cellXfs");
    // Style 0 must exist before others are derived and numbered after it, so a style sheet without
    // cell formats gets one plain xf.
    if (!cell_xfs && create) {
      cell_xfs = insert_ordered(root, "cellXfs", kStylesOrder);
      pugi::xml_node xf = cell_xfs.append_child((prefix_of(root) + "xf").c_str());
      for (const char* a : {"numFmtId", "fontId", "fillId", "borderId", "xfId"}) xf.append_attribute(a).set_value("0");
      cell_xfs.append_attribute("count").set_value("1");
      mark(styles);
    }
    for (pugi::xml_node xf = cell_xfs.first_child(); xf; xf = xf.next_sibling()) {
      if (!is(xf, "xf")) continue;
      // The kind follows from the format id, but a code that the file gives for that id decides
      // over the built-in meaning: id 14 with the code "0.00" is no date here.
      int id = int_attr(xf, "numFmtId", 0);
      DateKind kind = builtin_date_kind(id);
      auto c = codes.find(id);
      if (c != codes.end()) kind = format_code_date_kind(c->second);
      xfs.push_back(xf);
      xf_dates.push_back(kind);
    }
    return {};
  }

  DateKind date_kind_of(int s) {
    // A styles part that cannot be read shows numbers as numbers; it is not tried again.
    if (!styles_loaded && !load_styles(false)) styles_loaded = true;
    // A style number that the style sheet does not have says nothing about dates, so the value
    // stays a number.
    if (s < 0 || s >= int(xf_dates.size())) return DateKind::None;
    return xf_dates[std::size_t(s)];
  }

  // The serialised element serves as its identity: raw output without indentation, so two xfs have
  // the same key when their attributes and children read the same in the same order.
  static std::string xf_key(const pugi::xml_node& xf) {
    struct W : pugi::xml_writer {
      std::string out;
      void write(const void* d, size_t n) override { out.append(static_cast<const char*>(d), n); }
    } w;
    xf.print(w, "", pugi::format_raw);
    return w.out;
  }

  // The index of an xf made from xf `base` by `change`; an equal existing xf is reused.
  Status derive_xf(int base, const std::function<void(pugi::xml_node)>& change, int& out) {
    // Copies the base, lets change alter the copy and looks the result up by its text. Only a
    // result not seen before is appended, so writing many cells adds few styles. Existing xfs are
    // left as they are, since other cells may use them. base is taken by value, so a caller may
    // pass one variable both in and out.
    Status s = load_styles(true);
    if (!s) return s;
    if (!xf_keys_built) {
      // emplace keeps the first entry of equal keys, so among equal xfs the lowest index is the
      // one reused.
      for (std::size_t i = 0; i < xfs.size(); ++i) xf_keys.emplace(xf_key(xfs[i]), int(i));
      xf_keys_built = true;
    }
    // The work is done in a document of its own, so a result that exists already leaves the style
    // sheet untouched and unmarked.
    pugi::xml_document scratch;
    pugi::xml_node xf;
    if (base >= 0 && base < int(xfs.size())) {
      xf = scratch.append_copy(xfs[std::size_t(base)]);
    } else {
      // A base outside the list starts from a plain xf with all ids 0.
      xf = scratch.append_child((prefix_of(cell_xfs) + "xf").c_str());
      for (const char* a : {"numFmtId", "fontId", "fillId", "borderId", "xfId"}) xf.append_attribute(a).set_value("0");
    }
    change(xf);
    std::string key = xf_key(xf);
    auto it = xf_keys.find(key);
    if (it != xf_keys.end()) {
      out = it->second;
      return {};
    }
    pugi::xml_node added_xf = cell_xfs.append_copy(xf);
    // The index is the length before the push: with five xfs, numbered 0 to 4, the new one is 5.
    out = int(xfs.size());
    xfs.push_back(added_xf);
    int id = int_attr(added_xf, "numFmtId", 0);
    DateKind kind = builtin_date_kind(id);
    // Custom format ids start at 164; their code stands in numFmts. An id without a known date
    // meaning is looked up there too, so the kind agrees with what load_styles would find after a
    // reload.
    if (id >= 164 || kind == DateKind::None) {
      // custom codes: look the code up again
      if (pugi::xml_node nf = child(styles->doc.document_element(), "numFmts"))
        for (pugi::xml_node f = nf.first_child(); f; f = f.next_sibling())
          if (is(f, "numFmt") && int_attr(f, "numFmtId", -1) == id)
            kind = format_code_date_kind(f.attribute("formatCode").value());
    }
    xf_dates.push_back(kind);
    xf_keys.emplace(key, out);
    pugi::xml_attribute count = cell_xfs.attribute("count");
    if (!count) count = cell_xfs.append_attribute("count");
    count.set_value(std::to_string(xfs.size()).c_str());
    mark(styles);
    return {};
  }

  Status wrapped(int base, int& out) {
    // The cache is filled after success only, so a failed derivation is tried again the next time.
    auto it = wrap_of.find(base);
    if (it != wrap_of.end()) {
      out = it->second;
      return {};
    }
    Status s = derive_xf(
        base,
        [](pugi::xml_node xf) {
          std::string p = prefix_of(xf);
          // Every alignment that was there is taken out first, so the xf ends up with exactly one.
          for (pugi::xml_node a = child(xf, "alignment"); a; a = child(xf, "alignment")) xf.remove_child(a);
          // Alignment comes before protection among the children of an xf, hence the insertion at
          // the front.
          pugi::xml_node a = xf.prepend_child((p + "alignment").c_str());
          a.append_attribute("wrapText").set_value("1");
          if (!xf.attribute("applyAlignment")) xf.append_attribute("applyAlignment");
          xf.attribute("applyAlignment").set_value("1");
        },
        out);
    if (s) wrap_of[base] = out;
    return s;
  }

  // Changes the number format alone; font, fill and alignment stay as in base. apply_style passes
  // 0 to take a date format away.
  Status dated(int base, int num_fmt, int& out) {
    return derive_xf(
        base,
        [num_fmt](pugi::xml_node xf) {
          if (!xf.attribute("numFmtId")) xf.append_attribute("numFmtId");
          xf.attribute("numFmtId").set_value(std::to_string(num_fmt).c_str());
          if (!xf.attribute("applyNumberFormat")) xf.append_attribute("applyNumberFormat");
          xf.attribute("applyNumberFormat").set_value("1");
        },
        out);
  }

  // ---- shared strings -------------------------------------------------------------------

  Status load_shared() {
    if (shared_loaded) return {};
    // Set at the start, so a workbook without shared strings is not searched again for each cell.
    // A failed load takes it back, which lets a read after a cancel try again.
    shared_loaded = true;
    for (const auto& r : relationships(workbook_rels)) {
      if (!ends_with(r.type, "/sharedStrings") || r.external) continue;
      auto part = resolve_target(workbook_part, r.target);
      if (!part || !part_exists(*part)) break;
      XmlPart* sst = nullptr;
      Status s = load_part(*part, sst, true);
      if (!s) {
        shared_loaded = false;
        return s;
      }
      shared_part = sst;
      // Only si elements are counted, because their position among themselves is the index that
      // cells name.
      for (pugi::xml_node si = sst->doc.document_element().first_child(); si; si = si.next_sibling())
        if (is(si, "si")) {
          shared.push_back(rich_text(si));
          make_valid_utf8(shared.back());
          shared_nodes.push_back(si);
        }
      break;
    }
    return {};
  }

  // The index under which a kept cell's shared string stands in this workbook: where the cell
  // named it, else the same item elsewhere in the table, else a copy of the item added to it.
  std::optional<int> shared_index_of(const StoredCell& stored) {
    // Without an item, or without a table to put it in, there is no index, and the caller writes
    // the cell from its value.
    if (!stored.shared_item || !load_shared() || !shared_part) return std::nullopt;
    const std::size_t at = std::size_t(stored.shared_index);
    // An index alone is not enough, so the item at that place is compared by its XML. A negative
    // index becomes a very large number in the conversion and fails the size test.
    if (at < shared_nodes.size() && serialise_node(shared_nodes[at]) == *stored.shared_item) return stored.shared_index;
    if (!shared_keys_built) {
      for (std::size_t i = 0; i < shared_nodes.size(); ++i) shared_keys.emplace(serialise_node(shared_nodes[i]), int(i));
      shared_keys_built = true;
    }
    if (auto it = shared_keys.find(*stored.shared_item); it != shared_keys.end()) return it->second;
    pugi::xml_document scratch;
    pugi::xml_node root = shared_part->doc.document_element();
    // The kept item is parsed on its own. It is accepted only when its root has the same prefix as
    // the table's, because a copied element keeps its name as written and would otherwise fall
    // outside the table's namespace.
    if (!scratch.load_buffer(stored.shared_item->data(), stored.shared_item->size(),
                             pugi::parse_default | pugi::parse_ws_pcdata, pugi::encoding_utf8) ||
        prefix_of(scratch.document_element()) != prefix_of(root))
      return std::nullopt;
    pugi::xml_node si = root.append_copy(scratch.document_element());
    // The number of items before the push is the new index. shared_nodes, shared and shared_keys
    // are extended together, so the next cell with this item finds it without another copy.
    const int index = int(shared_nodes.size());
    shared_nodes.push_back(si);
    shared.push_back(valid_utf8(rich_text(si)));
    shared_keys.emplace(*stored.shared_item, index);
    // The two totals are kept up when the file has them: uniqueCount is the number of items, count
    // grows by the one cell that is about to use the new item.
    if (pugi::xml_attribute unique = root.attribute("uniqueCount")) unique.set_value(std::to_string(index + 1).c_str());
    if (pugi::xml_attribute count = root.attribute("count")) count.set_value(std::to_string(count.as_llong() + 1).c_str());
    mark(shared_part);
    return index;
  }

  // ---- sheets ---------------------------------------------------------------------------

  int sheet_count() const override { return int(sheets.size()); }
  SheetInfo& sheet(int index) override { return sheets[std::size_t(index)]; }
  XmlPart* workbook_xml() override { return workbook; }

  // Compares exactly, with regard to case. check_new_name ignores case, so two sheets whose names
  // differ in case alone cannot be made here.
  std::optional<int> find_sheet(std::string_view name) const {
    for (std::size_t i = 0; i < sheets.size(); ++i)
      if (name == sheets[i].node.attribute("name").value()) return int(i);
    return std::nullopt;
  }

  Status sheet_for(std::string_view name, int& index) {
    auto i = find_sheet(name);
    if (!i) return Status::failure(ErrorCode::NoSuchSheet, "시트 '" + valid_utf8(name) + "'이(가) 없습니다.");
    index = *i;
    return {};
  }

  Status sheet_xml(int index, pugi::xml_node& sheet_data, bool for_write) override {
    SheetInfo& info = sheets[std::size_t(index)];
    // The first use parses the part. The SheetInfo then shares its ownership, so the tree outlives
    // an erase from xml.
    if (!info.xml) {
      XmlPart* loaded = nullptr;
      Status s = load_part(info.part, loaded, true);
      if (!s) return s;
      info.xml = xml.at(ascii_lower(info.part));
    }
    pugi::xml_node root = info.xml->doc.document_element();
    if (!is(root, "worksheet")) {
      // Charts and other sheets without cells read as a sheet without rows, but refuse a write.
      if (for_write) return Status::failure(ErrorCode::InvalidArgument, "셀을 쓸 수 없는 시트입니다 (차트 시트 등)");
      sheet_data = {};
      return {};
    }
    sheet_data = child(root, "sheetData");
    // The new element does not mark the part; the method that writes into it does so at its end.
    if (!sheet_data && for_write) sheet_data = insert_ordered(root, "sheetData", kWorksheetOrder);
    return {};
  }

  // A sheet's data for a write, its rows and cells put in order first.
  Status ordered_sheet(int index, pugi::xml_node& sheet_data) override {
    return ordered_sheet_indexed(index, sheet_data, false);
  }

  // The same, for a write that looks its rows up next (row_at): when this puts the sheet in order,
  // its row index is built from the rows that walk gathered.
  Status ordered_sheet_indexed(int index, pugi::xml_node& sheet_data, bool index_rows) {
    Status s = sheet_xml(index, sheet_data, true);
    if (!s) return s;
    // Comes before normalise, which may change the tree. A sheet refused for sharing its part is
    // therefore left as it was.
    s = check_own_part(index);
    if (!s) return s;
    // A sheet that names a row twice is refused by normalise, before it changes anything.
    return normalise(sheets[std::size_t(index)], sheet_data, index_rows);
  }

  // A sheet that can be read more than one way takes no write of its cells or rows, which could not
  // keep what the file holds: one whose part another sheet names too (a write of one would write
  // the other), one whose data names a row twice (readers take the two as one). A sheet already
  // put in order was checked.
  Status check_one_reading(int index, pugi::xml_node sheet_data) const override {
    // The test of the part is repeated even for a sheet already put in order, because it depends
    // on the whole list of sheets.
    if (Status s = check_own_part(index); !s) return s;
    const SheetInfo& info = sheets[std::size_t(index)];
    if (info.normalised || !sheet_data) return {};
    if (auto twice = row_named_twice(sheet_data))
      return sheet_names_row_twice(info.node.attribute("name").value(), *twice);
    return {};
  }

  // The first half of check_one_reading: no other sheet names this sheet's part.
  Status check_own_part(int index) const {
    const SheetInfo& info = sheets[std::size_t(index)];
    for (std::size_t other = 0; other < sheets.size(); ++other)
      if (int(other) != index && ascii_lower(sheets[other].part) == ascii_lower(info.part)) {
        // The two names are given in workbook order, so the message is the same whichever of the
        // two sheets was asked for.
        const SheetInfo& first = sheets[std::min(other, std::size_t(index))];
        const SheetInfo& second = sheets[std::max(other, std::size_t(index))];
        return sheets_share_part(first.node.attribute("name").value(), second.node.attribute("name").value(),
                                 info.part);
      }
    return {};
  }

  Status check_writable() const {
    if (mode == OpenMode::ReadOnly) return Status::failure(ErrorCode::ReadOnly, "읽기 전용으로 연 통합 문서입니다.");
    return {};
  }

  // except is the index of the sheet that is being renamed, so a change of case such as "data" to
  // "Data" does not collide with the sheet itself. A new sheet passes -1.
  Status check_new_name(std::string_view name, int except) const {
    Status s = check_sheet_name(name);
    if (!s) return s;
    for (std::size_t i = 0; i < sheets.size(); ++i)
      if (int(i) != except && same_name_ci(name, sheets[i].node.attribute("name").value()))
        return Status::failure(ErrorCode::DuplicateName, "시트 '" + std::string(name) + "'이(가) 이미 존재합니다.");
    return {};
  }

  // Gives the first workbookView. Without create, a missing view comes back as a null node, which
  // active_sheet reads as tab 0.
  pugi::xml_node book_view(bool create) {
    pugi::xml_node root = workbook->doc.document_element();
    pugi::xml_node views = child(root, "bookViews");
    if (!views && create) views = insert_ordered(root, "bookViews", kWorkbookOrder);
    pugi::xml_node view = views ? child(views, "workbookView") : pugi::xml_node();
    if (!view && create) view = views.append_child((prefix_of(views) + "workbookView").c_str());
    return view;
  }

  // Applies a map of sheet positions (old -> new, -1: gone) to everything that counts sheets
  // by position: sheet-local defined names, the active and the first visible tab.
  void remap_positions(const std::function<int(int)>& map, int count_after) {
    // When sheet 1 of three is deleted, a name local to sheet 2 moves to 1 and a name local to
    // sheet 1 is removed, as it has no sheet left. Names without localSheetId belong to the whole
    // workbook and are not touched.
    pugi::xml_node root = workbook->doc.document_element();
    if (pugi::xml_node names = child(root, "definedNames")) {
      for (pugi::xml_node n = names.first_child(); n;) {
        pugi::xml_node next = n.next_sibling();
        if (is(n, "definedName") && n.attribute("localSheetId")) {
          int old = int_attr(n, "localSheetId", -1);
          int now = old >= 0 ? map(old) : -1;
          if (now < 0)
            names.remove_child(n);
          else
            n.attribute("localSheetId").set_value(std::to_string(now).c_str());
        }
        n = next;
      }
      // The definedNames element goes together with its last name.
      if (!child(names, "definedName")) root.remove_child(names);
    }
    for (pugi::xml_node views = child(root, "bookViews"); views;) {
      for (pugi::xml_node v = views.first_child(); v; v = v.next_sibling()) {
        if (!is(v, "workbookView")) continue;
        for (const char* attr : {"activeTab", "firstSheet"}) {
          if (!v.attribute(attr)) continue;
          int old = int_attr(v, attr, 0);
          int now = map(old);
          // A tab that is gone passes its role to the sheet now at its position, or to the last
          // one: activeTab 2 with two sheets left becomes 1.
          if (now < 0) now = std::min(old, count_after - 1);
          if (now < 0) now = 0;
          v.attribute(attr).set_value(std::to_string(now).c_str());
        }
      }
      break;
    }
    mark(workbook);
  }

  // Defined names that refer to a sheet by name.
  void rename_in_defined_names(std::string_view old_name, std::string_view new_name) {
    pugi::xml_node names = child(workbook->doc.document_element(), "definedNames");
    if (!names) return;
    // The replacement is quoted in every case, so a new name with spaces or apostrophes gives a
    // valid reference.
    const std::string replacement = quote_sheet(new_name) + "!";
    for (pugi::xml_node n = names.first_child(); n; n = n.next_sibling())
      if (is(n, "definedName") && rename_in_text(n, old_name, replacement)) mark(workbook);
  }

  // Replaces references to a sheet in a text; true when it changed.
  static bool rename_refs(std::string& text, std::string_view old_name, const std::string& replacement) {
    auto refs = sheet_refs(text, old_name);
    // Replaces from the last match to the first. The new name may differ in length, and in this
    // order the offsets still to be used stay right.
    for (auto it = refs.rbegin(); it != refs.rend(); ++it) text.replace(it->first, it->second, replacement);
    return !refs.empty();
  }
  static bool rename_in_attribute(pugi::xml_attribute a, std::string_view old_name, const std::string& replacement) {
    std::string text = a.value();
    if (!rename_refs(text, old_name, replacement)) return false;
    a.set_value(text.c_str());
    return true;
  }

  // Replaces references to a sheet in an element's text; true when it changed.
  static bool rename_in_text(pugi::xml_node n, std::string_view old_name, const std::string& replacement) {
    std::string text = node_text(n);
    // A text without a reference is left alone, node for node, so its part need not be marked.
    // Otherwise all children are replaced by one text node, since the old text may have been
    // spread over several.
    if (!rename_refs(text, old_name, replacement)) return false;
    while (n.first_child()) n.remove_child(n.first_child());
    n.append_child(pugi::node_pcdata).set_value(text.c_str());
    return true;
  }

  // Formula texts anywhere below a node (validations, conditional formats, chart series, and
  // their extension lists), and internal hyperlinks' locations.
  static bool rename_in_tree(pugi::xml_node root, std::string_view old_name, std::string_view new_name) {
    // Walks down recursively and reports whether anything changed; marking the part is left to the
    // caller.
    const std::string replacement = quote_sheet(new_name) + "!";
    bool changed = false;
    for (pugi::xml_node n = root.first_child(); n; n = n.next_sibling()) {
      // Cell formulas are handled in rename_in_formulas, so the walk stays out of the largest part
      // of a sheet.
      if (n.type() != pugi::node_element || is(n, "sheetData")) continue;
      std::string_view name = local_name(n.name());
      // Compared by local name, so prefixed forms such as those in charts and extension lists are
      // found too. A formula element has no elements of interest below it, hence the continue.
      if (name == "f" || name == "formula" || name == "formula1" || name == "formula2" ||
          name == "calculatedColumnFormula" || name == "totalsRowFormula") {
        // The call stands before the "||", because in the other order it would be skipped once
        // something had changed.
        changed = rename_in_text(n, old_name, replacement) || changed;
        continue;
      }
      if (name == "hyperlink")
        if (pugi::xml_attribute location = n.attribute("location"))
          changed = rename_in_attribute(location, old_name, replacement) || changed;
      // A shape's text linked to a cell; a form control's cell link and list range.
      for (const char* formula : {"textlink", "fmlaLink", "fmlaRange", "fmlaTxbx", "fmlaGroup"})
        if (pugi::xml_attribute a = n.attribute(formula)) changed = rename_in_attribute(a, old_name, replacement) || changed;
      if (name == "worksheetSource")
        if (pugi::xml_attribute sheet = n.attribute("sheet"); sheet && old_name == sheet.value()) {
          sheet.set_value(std::string(new_name).c_str());
          changed = true;
        }
      changed = rename_in_tree(n, old_name, new_name) || changed;
    }
    return changed;
  }

  // Everything that refers to a sheet by name follows its new name (as spreadsheet programs do):
  // cell formulas, validations, conditional formats, hyperlinks, chart series and pivot sources.
  // References into other workbooks ("[1]Name!A1") are theirs and stay.
  void rename_in_formulas(std::string_view old_name, std::string_view new_name) {
    // First come the sheets, each with its cell formulas and then the rest of its tree; after them
    // the other parts of the package. Parts that cannot be loaded are passed over. Loading alone
    // does not make a part dirty, so those without a reference are saved by copying.
    const std::string replacement = quote_sheet(new_name) + "!";
    for (std::size_t i = 0; i < sheets.size(); ++i) {
      pugi::xml_node sheet_data;
      if (!sheets[i].worksheet || !sheet_xml(int(i), sheet_data, false) || !sheet_data) continue;
      bool changed = false;
      for (pugi::xml_node r = sheet_data.first_child(); r; r = r.next_sibling()) {
        if (!is(r, "row")) continue;
        for (pugi::xml_node c = r.first_child(); c; c = c.next_sibling()) {
          if (!is(c, "c")) continue;
          if (pugi::xml_node f = child(c, "f")) changed = rename_in_text(f, old_name, replacement) || changed;
        }
      }
      changed = rename_in_tree(sheets[i].xml->doc.document_element(), old_name, new_name) || changed;
      if (changed) mark(sheets[i].xml);
    }
    // Charts, pivot caches, drawings, form controls and tables, wherever the package keeps them;
    // and links into the workbook ("#Sheet1!A1") that drawings and charts keep as relationships.
    for (const auto& part : all_parts()) {
      const std::string lower = ascii_lower(part);
      // Links into the workbook are relationships whose target starts with "#". The target is
      // treated like a formula text, so "#Data!A1" becomes "#'New'!A1".
      if (ends_with(lower, ".rels")) {
        XmlPart* rels = nullptr;
        if (!load_part(part, rels, false) || !rels) continue;
        bool changed = false;
        for (const auto& r : relationships(rels))
          if (ends_with(r.type, "/hyperlink") && r.target.starts_with("#"))
            changed = rename_in_attribute(r.node.attribute("Target"), old_name, replacement) || changed;
        if (changed) mark(rels);
        continue;
      }
      // Only XML parts in these folders are parsed, which spares large parts such as the shared
      // strings that hold no references to sheets.
      static constexpr std::string_view kFolders[] = {"/charts/", "/pivotcache/", "/drawings/", "/ctrlprops/",
                                                      "/tables/"};
      if (!ends_with(lower, ".xml") || std::none_of(std::begin(kFolders), std::end(kFolders), [&](std::string_view f) {
            return lower.find(f) != std::string::npos;
          }))
        continue;
      XmlPart* p = nullptr;
      if (!load_part(part, p, false) || !p) continue;
      if (rename_in_tree(p->doc.document_element(), old_name, new_name)) mark(p);
    }
  }

  // Removes every name whose text refers to the sheet, even when it refers to other places as
  // well. It works by name, while remap_positions removes the names local to the sheet by
  // position; delete_sheet needs both.
  void drop_defined_names_of(std::string_view sheet_name) {
    pugi::xml_node root = workbook->doc.document_element();
    pugi::xml_node names = child(root, "definedNames");
    if (!names) return;
    for (pugi::xml_node n = names.first_child(); n;) {
      pugi::xml_node next = n.next_sibling();
      if (is(n, "definedName") && !sheet_refs(node_text(n), sheet_name).empty()) names.remove_child(n);
      n = next;
    }
    if (!child(names, "definedName")) root.remove_child(names);
    mark(workbook);
  }

  // The prefix `root` (the workbook's when none) binds to the relationships namespace; bound to
  // "r" (or the first free name like it) when it binds none.
  std::string relationship_prefix(pugi::xml_node root = {}) override {
    if (!root) root = workbook->doc.document_element();
    for (pugi::xml_attribute a = root.first_attribute(); a; a = a.next_attribute()) {
      std::string_view n(a.name());
      if (n.substr(0, 6) == "xmlns:" &&
          (std::string_view(a.value()) == kNsRel || std::string_view(a.value()) == kNsRelStrict))
        return std::string(n.substr(6));
    }
    // When "r" is already bound to something else, the next tried is "rr", and so on, so an
    // existing binding is not overwritten.
    std::string p = "r";
    while (root.attribute(("xmlns:" + p).c_str())) p += "r";
    root.append_attribute(("xmlns:" + p).c_str()).set_value(kNsRel);
    return p;
  }

  // ---- rows and cells -------------------------------------------------------------------

  // The reference of column `column` (1 to kMaxColumns) of row `row` (1 to kMaxRows), "B12",
  // written into `out` with its terminating zero, without allocating: once a cell of a sheet.
  static void cell_ref_text(int column, int row, char (&out)[16]) {
    char letters[4];
    int count = 0;
    // The letters come out last first: column 28 gives B, then A, and the copy below turns them
    // round to "AB".
    for (; column > 0; column = (column - 1) / 26) letters[count++] = char('A' + (column - 1) % 26);
    char* at = out;
    while (count > 0) *at++ = letters[--count];
    at = std::to_chars(at, out + sizeof out - 1, row).ptr;
    *at = '\0';
  }

  // The column of `ref` when it is already what cell_ref_text writes for a cell of that column in
  // the row whose number reads `row_digits` ("B12" in row 12), else 0: the usual cell of a stored
  // sheet, taken without parsing its row or writing its reference again.
  static int column_of_written_ref(const char* ref, std::string_view row_digits) {
    // With row_digits "12", the text "B12" gives 2. "b12", "B012" and "B123" give 0, which does
    // not mean an error: the caller then parses the reference in full.
    int column = 0, letters = 0;
    for (; *ref >= 'A' && *ref <= 'Z'; ++ref) {
      if (++letters > 3) return 0;
      column = column * 26 + (*ref - 'A' + 1);
    }
    if (letters == 0 || column > kMaxColumns) return 0;
    // strncmp stops at the end of a shorter reference, so the character after the digits is looked
    // at only when they matched. It must be the terminating zero.
    return std::strncmp(ref, row_digits.data(), row_digits.size()) == 0 && ref[row_digits.size()] == '\0' ? column : 0;
  }

  // Gives every row and cell an explicit position and puts them in order, so writes can find
  // their place by walking forward. A sheet that names a row twice is refused first, left as it
  // stands (check_one_reading's refusal, from the same walk). index_rows: the sheet's row index
  // (row_at) is built from the rows it put in order, when every row's own number reads as the one
  // it is counted by; otherwise row_at builds it by a walk of its own.
  Status normalise(SheetInfo& info, pugi::xml_node sheet_data, bool index_rows) {
    // Goes through the sheet in two passes: the first numbers the rows and looks for a row named
    // twice, the second fixes references and sorts. The flag is set at the very end, so a sheet
    // refused on the way is not taken for an ordered one.
    if (info.normalised) return {};
    struct Item {
      int index;
      pugi::xml_node node;
    };
    // The rows as readers number them, before anything is changed.
    std::vector<Item> rows;
    int last = 0;
    bool sorted = true;
    bool numbered = true;
    for (pugi::xml_node r = sheet_data.first_child(); r; r = r.next_sibling()) {
      if (!is(r, "row")) continue;
      const pugi::xml_attribute ra = r.attribute("r");
      const std::optional<int> own = ra ? parse_int(ra.value()) : std::nullopt;
      numbered = numbered && (own || !ra);
      // A row without a readable number follows the one before it. Rows with r="5", none and r="3"
      // are counted as 5, 6 and 3.
      const int n = own ? *own : last + 1;
      if (n <= last) sorted = false;
      last = n;
      rows.push_back({n, r});
    }
    // Two rows with one number always break the strictly rising order, so a sorted sheet needs no
    // search for them. The numbers are sorted as copies, and the tree is still unchanged when the
    // sheet is refused.
    if (!sorted) {
      std::vector<int> numbers(rows.size());
      std::transform(rows.begin(), rows.end(), numbers.begin(), [](const Item& r) { return r.index; });
      std::sort(numbers.begin(), numbers.end());
      if (auto twice = std::adjacent_find(numbers.begin(), numbers.end()); twice != numbers.end())
        return sheet_names_row_twice(info.node.attribute("name").value(), *twice);
    }
    std::vector<Item> cells;  // of one row at a time
    for (const Item& row : rows) {
      const int n = row.index;
      pugi::xml_node r = row.node;
      if (n < 1 || n > kMaxRows) return damaged("잘못된 행 번호");
      // Only a missing number is added; the other rows keep the attribute they have.
      if (!r.attribute("r")) r.append_attribute("r").set_value(std::to_string(n).c_str());
      char digits[16];
      const std::string_view row_digits(digits,
                                        std::size_t(std::to_chars(digits, digits + sizeof digits, n).ptr - digits));
      cells.clear();
      int col = 0;
      bool cells_sorted = true;
      for (pugi::xml_node c = r.first_child(); c; c = c.next_sibling()) {
        if (!is(c, "c")) continue;
        pugi::xml_attribute ra = c.attribute("r");
        // A reference already in its usual form takes the quick way and is not written again. A
        // cell without one stands in the column after the cell before it.
        int k = ra ? column_of_written_ref(ra.value(), row_digits) : col + 1;
        const bool as_written = ra && k > 0;
        if (ra && !as_written) {
          auto ref = parse_cell_ref(ra.value());
          if (!ref) return damaged("잘못된 셀 주소");
          // The row the cell lies in decides, so only the column is taken from its reference: "B7"
          // found in row 12 is rewritten to "B12".
          k = ref->column;
        }
        if (k > kMaxColumns) return damaged("잘못된 셀 주소");
        // An equal column also counts as unsorted. The stable sort then keeps cells of one column
        // in their file order.
        if (k <= col) cells_sorted = false;
        col = k;
        if (!as_written) {
          char ref[16];
          cell_ref_text(k, n, ref);
          if (!ra) ra = c.append_attribute("r");
          if (std::strcmp(ref, ra.value()) != 0) ra.set_value(ref);
        }
        cells.push_back({k, c});
      }
      if (!cells_sorted) {
        std::stable_sort(cells.begin(), cells.end(), [](const Item& a, const Item& b) { return a.index < b.index; });
        for (auto& c : cells) r.append_move(c.node);
      }
    }
    if (!sorted) {
      std::stable_sort(rows.begin(), rows.end(), [](const Item& a, const Item& b) { return a.index < b.index; });
      for (auto& r : rows) sheet_data.append_move(r.node);
    }
    // rows is in order by now, so each entry goes to the end of the map without a search. Moving a
    // node does not end its handle, so the ones gathered earlier still hold.
    if (index_rows && numbered && !info.rows_indexed) {
      info.rows_by_number.clear();
      for (const Item& r : rows) info.rows_by_number.emplace_hint(info.rows_by_number.end(), r.index, r.node);
      info.rows_indexed = true;
    }
    info.normalised = true;
    return {};
  }

  static pugi::xml_node next_element(pugi::xml_node n, std::string_view local) {
    while (n && !is(n, local)) n = n.next_sibling();
    return n;
  }

  // The row element of row `number` of a normalised sheet, created when missing: looked up in the
  // sheet's row index, so a write of scattered rows costs no walk from the sheet's top per row.
  pugi::xml_node row_at(SheetInfo& info, pugi::xml_node sheet_data, int number, bool create) override {
    // The index is built on first use and kept afterwards, so whoever adds or removes a row
    // element has to update it too, or drop it as replace_sheet does. Keys rise along a normalised
    // sheet, which makes the hint at the end right.
    if (!info.rows_indexed) {
      info.rows_by_number.clear();
      for (pugi::xml_node r = next_element(sheet_data.first_child(), "row"); r; r = next_element(r.next_sibling(), "row"))
        info.rows_by_number.emplace_hint(info.rows_by_number.end(), row_number(r), r);
      info.rows_indexed = true;
    }
    // One lookup serves both purposes: with rows 2 and 7, asking for 5 finds 7, which is not a
    // match but is the row that the new one goes before.
    auto after = info.rows_by_number.lower_bound(number);
    if (after != info.rows_by_number.end() && after->first == number) return after->second;
    if (!create) return {};
    std::string name = prefix_of(sheet_data) + "row";
    pugi::xml_node r = after != info.rows_by_number.end() ? sheet_data.insert_child_before(name.c_str(), after->second)
                                                          : sheet_data.append_child(name.c_str());
    r.append_attribute("r").set_value(std::to_string(number).c_str());
    // The index learns of the new row at once, so the next lookup finds it.
    info.rows_by_number.emplace_hint(after, number, r);
    return r;
  }

  // The cursor only moves forward. Within one row the caller therefore asks for columns in rising
  // order, and the row must be normalised. It is left on the first cell at or after the column,
  // and a new cell goes in front of it.
  pugi::xml_node cell_at(pugi::xml_node row, int number, int column, pugi::xml_node& cursor, bool create) {
    cursor = next_element(cursor, "c");
    while (cursor && cell_column(cursor) < column) cursor = next_element(cursor.next_sibling(), "c");
    if (cursor && cell_column(cursor) == column) return cursor;
    if (!create) return {};
    std::string name = prefix_of(row) + "c";
    pugi::xml_node c;
    if (cursor) {
      c = row.insert_child_before(name.c_str(), cursor);
    } else {
      // Cells come before a row's extLst.
      pugi::xml_node ext = child(row, "extLst");
      c = ext ? row.insert_child_before(name.c_str(), ext) : row.append_child(name.c_str());
    }
    c.append_attribute("r").set_value((column_letters(column) + std::to_string(number)).c_str());
    return c;
  }

  // The first cell of group `si` in a sheet, found by a walk over the sheet.
  static std::optional<SharedFormula> find_shared_master(pugi::xml_node sheet_data, const std::string& si) {
    // Counts rows and cells without changing the tree, so it also works on a sheet that no write
    // has put in order yet. The formula comes with its own row and column, which derived_formula
    // needs to shift it to another cell.
    int last_row = 0;
    for (pugi::xml_node r = sheet_data.first_child(); r; r = r.next_sibling()) {
      if (!is(r, "row")) continue;
      const int number = int_attr(r, "r", last_row + 1);
      last_row = number;
      int col = 0;
      for (pugi::xml_node c = r.first_child(); c; c = c.next_sibling()) {
        if (!is(c, "c")) continue;
        auto ref = parse_cell_ref(c.attribute("r").value());
        col = ref ? ref->column : col + 1;
        pugi::xml_node f = child(c, "f");
        if (is_shared_master(f) && si == f.attribute("si").value())
          return SharedFormula{number, col, valid_utf8(node_text(f))};
      }
    }
    return std::nullopt;
  }

  // `texts_valid`: the cell's part holds only well-formed texts (XmlPart::texts_valid), so its
  // texts are taken as they stand.
  Cell read_cell_node(const pugi::xml_node& c, bool texts_valid = false) {
    // Turns one c element into a Cell by its type attribute. The formula is taken as held here;
    // for a later cell of a shared formula it is usually empty, and the callers fill it in.
    Cell cell;
    std::string t = c.attribute("t").value();
    if (pugi::xml_node f = child(c, "f")) cell.formula = node_text(f);
    pugi::xml_node v = child(c, "v");
    if (t == "inlineStr") {
      pugi::xml_node is_node = child(c, "is");
      if (is_node)
        cell = {CellKind::Text, rich_text(is_node), 0, std::move(cell.formula)};
      else if (v)
        cell = {CellKind::Text, decode_cell_string(node_text(v)), 0, std::move(cell.formula)};
      if (!texts_valid) {
        make_valid_utf8(cell.text);
        make_valid_utf8(cell.formula);
      }
      if (cell.text.empty()) cell.kind = CellKind::Empty;
      return cell;
    }
    if (!texts_valid) make_valid_utf8(cell.formula);
    if (!v) return cell;
    std::string value = node_text(v);
    if (value.empty()) return cell;  // e.g. a formula whose result was never stored
    if (t == "s") {
      if (!load_shared()) return cell;
      auto idx = parse_int(value);
      // An index outside the table gives an empty cell, not an error.
      if (idx && *idx >= 0 && std::size_t(*idx) < shared.size()) cell.text = shared[std::size_t(*idx)];
      cell.kind = cell.text.empty() ? CellKind::Empty : CellKind::Text;
    } else if (t == "str") {
      cell.kind = CellKind::Text;
      cell.text = decode_cell_string(value);
      if (!texts_valid) make_valid_utf8(cell.text);
    } else if (t == "b") {
      bool b = value == "1" || ascii_lower(value) == "true";
      cell.kind = CellKind::Boolean;
      cell.number = b ? 1 : 0;
      cell.text = b ? "TRUE" : "FALSE";
    } else if (t == "e") {
      cell.kind = CellKind::Error;
      cell.text = valid_utf8(value);
    } else if (t == "d") {
      // The cell holds an ISO date text. It is turned into a serial of the 1900 system whatever
      // the workbook uses, so no offset is added. A text that is no date stays a text.
      auto serial = iso_to_serial(value, false);
      if (!serial) {
        cell.kind = CellKind::Text;
        cell.text = valid_utf8(value);
      } else {
        cell.kind = CellKind::Date;
        cell.number = *serial;
        cell.text = date_text(*serial, false, DateKind::Date).value_or(value);
      }
    } else {
      // A cell without a known type holds a number. A value that cannot be read as one is kept as
      // text, so it is not lost.
      auto number = parse_number(value);
      if (!number) {
        cell.kind = CellKind::Text;
        cell.text = valid_utf8(value);
        return cell;
      }
      cell.kind = CellKind::Number;
      cell.number = *number;
      cell.text = number_text(*number);
      // A cell without a style has style 0, which a workbook may give a date format too.
      DateKind kind = date_kind_of(int_attr(c, "s", 0));
      if (kind != DateKind::None) {
        // A number outside the range of dates stays a number even under a date format.
        if (auto text = date_text(*number, date1904, kind)) {
          cell.kind = CellKind::Date;
          cell.text = *text;
          // Dates travel in the 1900 system, so they copy between workbooks unchanged.
          if (date1904) cell.number += kDays1904Offset;
        }
      }
    }
    return cell;
  }

  enum class StyleMode { Keep, Wrap, Fresh, FreshWrap };

  // The style a written cell takes by the mode (from the style it has): a date gets a date format
  // where its style has none, and a number loses one.
  Status apply_style(pugi::xml_node c, const Cell& value, StyleMode style) {
    // The mode is applied first, and the date test then looks at the style that came out of it. A
    // Fresh date cell thus starts from style 0 and still gets a date format.
    pugi::xml_attribute s_attr = c.attribute("s");
    int s = s_attr ? int_attr(c, "s", 0) : 0;
    bool set_style = false;
    switch (style) {
      case StyleMode::Keep:
        break;
      case StyleMode::Wrap: {
        Status st = wrapped(s, s);
        if (!st) return st;
        set_style = true;
        break;
      }
      case StyleMode::Fresh:
        s = 0, set_style = true;
        break;
      case StyleMode::FreshWrap: {
        Status st = wrapped(0, s);
        if (!st) return st;
        set_style = true;
        break;
      }
    }
    if (value.kind == CellKind::Date && date_kind_of(s) == DateKind::None) {
      double whole;
      const double fraction = std::modf(value.number, &whole);
      // A time of day alone ("13:45:00", a serial below one day) stays a time, not a date-time.
      const bool time_only = (value.number >= 0 && value.number < 1 && fraction != 0) ||
                             (value.text.find(':') != std::string::npos && value.text.find('-') == std::string::npos);
      // A serial of 45306 gets format 14, 45306.5 gets 22, and 0.5 gets 21, which shows the time
      // alone.
      Status st = dated(s, time_only ? 21 : fraction == 0 ? 14 : 22, s);
      if (!st) return st;
      set_style = true;
    } else if (value.kind == CellKind::Number && date_kind_of(s) != DateKind::None) {
      // A number in a place with a date format (style 0 included) would read back as a date.
      Status st = dated(s, 0, s);
      if (!st) return st;
      set_style = true;
    }
    if (set_style) {
      // Style 0 is what a cell without the attribute has, so the attribute is removed. This lets
      // write_cells_at see that an empty cell has nothing of its own.
      if (s == 0) {
        c.remove_attribute("s");
      } else {
        if (!c.attribute("s")) c.append_attribute("s");
        c.attribute("s").set_value(std::to_string(s).c_str());
      }
    }
    return {};
  }

  // Writes a value into a cell element, replacing what it held.
  // A shared formula whose first cell this overwrites is noted in shared_masters, so the group's
  // other cells can take their own formulas (expand_shared).
  Status write_cell(pugi::xml_node c, const Cell& value, StyleMode style, SharedFormulas& shared_masters,
                    std::string_view part) {
    // A cell read from this same workbook is first tried in its stored form, which keeps what a
    // Cell does not carry, such as rich text runs. When that is not possible, written stays false
    // and the cell is built from its value below.
    if (const StoredCell* stored = usable_stored(value, origin)) {
      bool written = false;
      Status st = write_stored_cell(c, *stored, value, style, shared_masters, part, written);
      if (!st || written) return st;
    }
    // True when no recalculation is needed: the value has no formula, or the cell already holds
    // the same one as its own. A shared formula counts as changed, because it is written out here.
    bool formula_as_held = value.formula.empty();
    if (pugi::xml_node f = child(c, "f")) {
      if (is_shared_master(f)) {
        // Noted before the element is cleared, since it is the only place that holds the group's
        // text.
        auto ref = parse_cell_ref(c.attribute("r").value());
        shared_masters[f.attribute("si").value()] =
            SharedFormula{row_number(c.parent()), ref ? ref->column : 0, valid_utf8(node_text(f))};
      }
      formula_as_held = formula_as_held || (!is_shared(f) && node_text(f) == value.formula);
    }
    if (!formula_as_held) recalc_on_load();
    while (c.first_child()) c.remove_child(c.first_child());
    // These attributes describe the old content: the type is set again below as needed, and the
    // other two refer to metadata of the old value.
    for (const char* a : {"t", "cm", "vm"}) c.remove_attribute(a);
    Status st = apply_style(c, value, style);
    if (!st) return st;
    const std::string p = prefix_of(c);
    auto add_text = [&](const char* name, const std::string& text) {
      pugi::xml_node n = c.append_child((p + name).c_str());
      n.append_child(pugi::node_pcdata).set_value(text.c_str());
      return n;
    };
    // The formula is added before the value because the schema wants f ahead of v.
    if (!value.formula.empty()) add_text("f", valid_utf8(value.formula));
    switch (value.kind) {
      case CellKind::Empty:
        break;
      case CellKind::Text: {
        // No cell is written past what a cell may hold (kMaxCellTextUnits); the cut is reported.
        const std::size_t fit = cell_text_fit(value.text);
        if (fit < value.text.size()) cut_cells.emplace_back(c.attribute("r").value());
        std::string text = encode_cell_string(std::string_view(value.text).substr(0, fit));
        // A text that is the result of a formula is stored in v with type "str". A plain text
        // becomes an inline string, which leaves the shared string table alone.
        if (!value.formula.empty()) {
          c.append_attribute("t").set_value("str");
          add_text("v", text);
          break;
        }
        if (text.empty()) break;  // an empty text is an empty cell, as spreadsheet programs keep it
        c.append_attribute("t").set_value("inlineStr");
        pugi::xml_node t = c.append_child((p + "is").c_str()).append_child((p + "t").c_str());
        // Without this attribute an XML reader may drop spaces at the ends of the text.
        if (needs_space_preserve(text)) t.append_attribute("xml:space").set_value("preserve");
        t.append_child(pugi::node_pcdata).set_value(text.c_str());
        break;
      }
      case CellKind::Number:
        add_text("v", number_lexical(value.number));
        break;
      case CellKind::Date:
        // Cells carry dates in the 1900 system, so 1462 comes off for a 1904 workbook.
        add_text("v", number_lexical(date1904 ? value.number - kDays1904Offset : value.number));
        break;
      case CellKind::Boolean:
        c.append_attribute("t").set_value("b");
        add_text("v", value.number != 0 ? "1" : "0");
        break;
      case CellKind::Error:
        c.append_attribute("t").set_value("e");
        // An error cell needs an error code as its value, so an empty text is written as #N/A.
        add_text("v", valid_utf8(value.text.empty() ? "#N/A" : value.text));
        break;
    }
    return {};
  }

  // A cell unchanged since it was read, put back as it was stored (see stored_cell.hpp) with its own
  // style; `written` stays false when it cannot go back so (its style or shared string is not this
  // workbook's), and the cell is then written from its value.
  Status write_stored_cell(pugi::xml_node c, const StoredCell& stored, const Cell& value, StyleMode style,
                           SharedFormulas& shared_masters, std::string_view part, bool& written) {
    written = false;
    const auto at = parse_cell_ref(c.attribute("r").value());
    // Returning with written false is no failure; it sends write_cell on to the normal path.
    if (!at) return {};
    // The cell stands where it was read, and its XML and shared string are unchanged, so the tree
    // is left alone. The comparison of the XML matters because another write may have changed the
    // cell since the read.
    if (stored.part == part && stored.row == at->row && stored.column == at->column && value.formula == stored.formula &&
        (style == StyleMode::Keep || style == StyleMode::Fresh) && serialise_node(c) == stored.xml &&
        (stored.shared_index < 0 || shared_index_of(stored) == stored.shared_index)) {
      written = true;  // in its place as it was stored: nothing to write
      return {};
    }
    pugi::xml_document scratch;
    if (!scratch.load_buffer(stored.xml.data(), stored.xml.size(), pugi::parse_default | pugi::parse_ws_pcdata,
                             pugi::encoding_utf8))
      return {};
    if (const int s = int_attr(scratch.document_element(), "s", 0); s != 0) {
      // Called for its side effect: it loads the style sheet, so the size of xfs below can be
      // trusted as the number of styles.
      date_kind_of(0);  // the styles, loaded
      if (s < 0 || s >= int(xfs.size())) return {};
    }
    const pugi::xml_node old_f = child(c, "f");
    // Copied before write_stored replaces the content. It is handed to shared_masters only after
    // success, because in the other case write_cell goes on and notes it itself.
    const std::optional<SharedFormula> old_master =
        is_shared_master(old_f)
            ? std::optional<SharedFormula>(SharedFormula{at->row, at->column, valid_utf8(node_text(old_f))})
            : std::nullopt;
    const std::string old_si = old_f.attribute("si").value();
    bool formula_changed = false;
    if (!write_stored(
            c, stored, value, at->row, at->column, part,
            [this](const StoredCell& s) { return shared_index_of(s); }, formula_changed))
      return {};
    written = true;
    if (old_master) shared_masters[old_si] = *old_master;
    if (formula_changed) recalc_on_load();
    // In Keep mode the cell has the style it was stored with. The other modes are applied on top
    // of it.
    return style == StyleMode::Keep ? Status{} : apply_style(c, value, style);
  }

  // The array formulas a write would change or move in part refuse it (check_array_writes).
  Status check_arrays(pugi::xml_node sheet_data, const std::vector<PlannedWrite>& writes, std::string_view part) {
    return check_array_writes(sheet_data, writes, origin, part);
  }

  // Cells that shared a formula with an overwritten or removed first cell get that formula
  // written out into their own, as they read it, so none loses its formula.
  static void expand_shared(pugi::xml_node sheet_data, const SharedFormulas& masters) {
    // Runs after all writes of one edit, when masters holds every group that lost its first cell.
    // It walks the whole sheet, because the other cells of a group may lie anywhere, and returns
    // at once when no group is affected.
    if (masters.empty()) return;
    for (pugi::xml_node r = sheet_data.first_child(); r; r = r.next_sibling()) {
      if (!is(r, "row")) continue;
      for (pugi::xml_node c = r.first_child(); c; c = c.next_sibling()) {
        if (!is(c, "c")) continue;
        pugi::xml_node f = child(c, "f");
        if (!is_shared(f)) continue;
        auto m = masters.find(f.attribute("si").value());
        if (m == masters.end()) continue;
        // A later cell usually has no text of its own, and the formula is worked out from the
        // first cell and the distance to it. One that has a text keeps that text.
        const std::string text =
            node_text(f).empty() ? derived_formula(m->second, row_number(r), cell_column(c)) : valid_utf8(node_text(f));
        if (text.empty()) {
          // No formula could be worked out, so the cell keeps its stored value as a plain one.
          c.remove_child(f);
          continue;
        }
        // Without these attributes the element is an ordinary formula and no longer refers to the
        // lost group.
        for (const char* a : {"t", "si", "ref"}) f.remove_attribute(a);
        while (f.first_child()) f.remove_child(f.first_child());
        f.append_child(pugi::node_pcdata).set_value(text.c_str());
      }
    }
  }

  // ragged: each row is written as wide as it is (capped by area.width when set), not padded.
  Status write_area(int index, const std::vector<Row>& rows, const WriteArea& area, StyleMode style,
                    bool ragged = false) {
    if (area.first_row < 1 || area.first_column < 1 || area.width < 0 || area.first_column > kMaxColumns)
      return Status::failure(ErrorCode::InvalidArgument, "잘못된 셀 범위");
    // A width of 0 means as wide as the widest row given. Without ragged, shorter rows are filled
    // up with empty cells, and these replace what stood there.
    int width = area.width;
    if (width == 0)
      for (const auto& r : rows) width = std::max(width, int(r.size()));
    // The last column is first + width - 1: four columns from 3 end at 6. The check runs before
    // the sheet is touched.
    if (area.first_column + width - 1 > kMaxColumns || area.first_row + int(rows.size()) - 1 > kMaxRows)
      return Status::failure(ErrorCode::InvalidArgument, "셀 범위가 시트 크기를 넘습니다");
    pugi::xml_node sheet_data;
    Status s = ordered_sheet_indexed(index, sheet_data, true);
    if (!s) return s;
    SheetInfo& info = sheets[std::size_t(index)];
    SharedFormulas masters;
    // Static, because planned and the loops below keep pointers and references to it.
    static const Cell kEmpty;
    std::vector<PlannedWrite> planned;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const int row_width = ragged ? std::min(width, int(rows[i].size())) : width;
      for (int j = 0; j < row_width; ++j)
        planned.push_back({area.first_row + int(i), area.first_column + j,
                           std::size_t(j) < rows[i].size() ? &rows[i][std::size_t(j)] : &kEmpty});
    }
    // All writes are planned first and checked as a whole, so an array formula that would be
    // changed in part stops the edit before the first cell is written. Filled-up cells count as
    // writes too.
    s = check_arrays(sheet_data, planned, info.part);
    if (!s) return s;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const int number = area.first_row + int(i);
      const int row_width = ragged ? std::min(width, int(rows[i].size())) : width;
      // An empty ragged row does not create a row element. If the row exists, only its spans are
      // removed.
      pugi::xml_node row = row_at(info, sheet_data, number, row_width > 0);
      if (!row) continue;
      // spans is an optional hint about the columns in use and may no longer fit after the write,
      // so it is dropped.
      row.remove_attribute("spans");
      // One cursor per row, so all cells of a row are found in a single walk along it.
      pugi::xml_node cell_cursor = row.first_child();
      for (int j = 0; j < row_width; ++j) {
        const Cell& value = std::size_t(j) < rows[i].size() ? rows[i][std::size_t(j)] : kEmpty;
        pugi::xml_node c = cell_at(row, number, area.first_column + j, cell_cursor, true);
        s = write_cell(c, value, style, masters, info.part);
        if (!s) return s;
      }
    }
    // Clears only the columns that were written, from the row after the last one: three rows from
    // row 2 on clear from row 5. Cells to the left and right stay.
    if (area.clear_below && width > 0) {
      const int below = area.first_row + int(rows.size());
      const int last_column = area.first_column + width - 1;
      for (pugi::xml_node r = sheet_data.first_child(); r;) {
        pugi::xml_node next = r.next_sibling();
        if (is(r, "row") && row_number(r) >= below) {
          bool touched = false;
          for (pugi::xml_node c = r.first_child(); c;) {
            pugi::xml_node cn = c.next_sibling();
            if (is(c, "c")) {
              int col = cell_column(c);
              if (col >= area.first_column && col <= last_column) {
                // The first cell of a shared formula is noted before it goes, for expand_shared.
                if (pugi::xml_node f = child(c, "f"); is_shared_master(f))
                  masters[f.attribute("si").value()] = SharedFormula{row_number(r), col, valid_utf8(node_text(f))};
                r.remove_child(c);
                touched = true;
              }
            }
            c = cn;
          }
          if (touched) {
            r.remove_attribute("spans");
            // A row left without cells and without a format of its own goes.
            bool plain = !child(r, "c") && !r.attribute("ht") && !r.attribute("s") && !r.attribute("hidden");
            if (plain) {
              // The index goes first: it holds a handle to the element, and the number is read
              // from the element itself.
              if (info.rows_indexed) info.rows_by_number.erase(row_number(r));
              sheet_data.remove_child(r);
            }
          }
        }
        r = next;
      }
    }
    // Comes after both the writes and the clearing, because either can take away the first cell of
    // a group.
    expand_shared(sheet_data, masters);
    mark(info.xml);
    drop_calc_chain();
    return {};
  }

  // Cells each in its own place, in one pass: rows by the row index, cells by a walk along each row.
  Status write_cells_at(int index, const std::vector<CellWrite>& cells, StyleMode style) {
    // All addresses are checked before the sheet is touched, so one bad address stops the write as
    // a whole.
    for (const CellWrite& w : cells)
      if (w.row < 1 || w.row > kMaxRows || w.column < 1 || w.column > kMaxColumns)
        return Status::failure(ErrorCode::InvalidArgument, "잘못된 셀 주소");
    if (cells.empty()) return {};
    pugi::xml_node sheet_data;
    Status s = ordered_sheet_indexed(index, sheet_data, true);
    if (!s) return s;
    SheetInfo& info = sheets[std::size_t(index)];
    // Indices are sorted, not the cells, so the caller's list stays as it is and no cell is
    // copied. Rising rows and columns are what the cursor of cell_at needs. The stable sort keeps
    // two writes to one place in the order given.
    std::vector<std::size_t> order(cells.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      return cells[a].row != cells[b].row ? cells[a].row < cells[b].row : cells[a].column < cells[b].column;
    });
    std::vector<PlannedWrite> planned;
    planned.reserve(order.size());
    for (std::size_t k : order) planned.push_back({cells[k].row, cells[k].column, &cells[k].cell});
    s = check_arrays(sheet_data, planned, info.part);
    if (!s) return s;
    SharedFormulas masters;
    for (std::size_t k = 0; k < order.size();) {
      const int number = cells[order[k]].row;
      pugi::xml_node row = row_at(info, sheet_data, number, true);
      row.remove_attribute("spans");
      pugi::xml_node cursor = row.first_child();
      // Takes all writes of one row together. The outer loop has no step of its own, because k is
      // moved on here.
      for (; k < order.size() && cells[order[k]].row == number; ++k) {
        // A place given twice takes its last value.
        if (k + 1 < order.size() && cells[order[k + 1]].row == number &&
            cells[order[k + 1]].column == cells[order[k]].column)
          continue;
        const CellWrite& w = cells[order[k]];
        pugi::xml_node c = cell_at(row, number, w.column, cursor, true);
        s = write_cell(c, w.cell, style, masters, info.part);
        if (!s) return s;
        // An empty cell left with nothing of its own (no style) is no cell: the row holds none there.
        if (!c.first_child() && !c.first_attribute().next_attribute()) {
          // The cursor is moved off the cell before it is removed, otherwise the next call of
          // cell_at would start from a node that is gone.
          if (cursor == c) cursor = c.next_sibling();
          row.remove_child(c);
        }
      }
    }
    expand_shared(sheet_data, masters);
    mark(info.xml);
    drop_calc_chain();
    return {};
  }

  // The last row that holds a value or a formula (0 when none does).
  static int last_value_row(pugi::xml_node sheet_data) {
    int last = 0;
    for (pugi::xml_node r = sheet_data.first_child(); r; r = r.next_sibling()) {
      if (!is(r, "row")) continue;
      for (pugi::xml_node c = r.first_child(); c; c = c.next_sibling())
        if (is(c, "c") && (child(c, "v") || child(c, "is") || child(c, "f"))) {
          last = std::max(last, row_number(r));
          break;
        }
    }
    return last;
  }

  // Whether a sheet part not parsed yet may hold a cell formula (kCellFormulas: an <f>), or a
  // formula of a validation, conditional format or sparkline (kRuleFormulas: a <formula...> or a
  // prefixed <...:f>): a cheap look at its XML, so a change of one sheet parses only the sheets
  // that have such formulas. Remembered by the part's stored bytes, which an unchanged part keeps
  // from save to save.
  bool may_hold_formulas(const SheetInfo& info, unsigned kinds) override {
    // Once the sheet is parsed, the caller can look at the tree itself, so this text search is not
    // worthwhile. Every doubtful case also answers true, since a needless parse costs time, while
    // a wrong false would leave formulas unadjusted.
    if (info.xml) return true;
    auto entry = zip.find(info.part);
    if (!entry) return true;
    const ZipEntry& e = zip.entries()[*entry];
    struct Key {
      std::uint32_t crc;
      std::uint64_t size, stored;
      auto operator<=>(const Key&) const = default;
    };
    // Shared by all workbooks of the process, hence the lock. It is held for the lookup and the
    // insertion, not while the part is read, so two threads may do the same search and store the
    // same result.
    static std::mutex lock;
    static std::map<Key, unsigned> known;
    const Key key{e.stored.crc, e.size, e.stored.bytes.size()};
    // An entry whose stored bytes were not located has no sound key, so its result is not
    // remembered.
    const bool keyed = e.stored.located;
    if (keyed) {
      std::lock_guard<std::mutex> hold(lock);
      if (auto it = known.find(key); it != known.end()) return it->second & kinds;
    }
    std::string data;
    if (!zip.read(*entry, data, limits.max_part_uncompressed)) return true;  // the parse will say why
    // The name search covers formula, formula1 and formula2, with or without a prefix. The loop
    // below looks for elements named just "f".
    unsigned found = data.find("formula") != std::string::npos ? kRuleFormulas : 0;
    for (std::size_t at = data.find('f'); at != std::string::npos && found != (kCellFormulas | kRuleFormulas);
         at = data.find('f', at + 1)) {
      // Only an "f" right after "<" or ":" can begin such a name, and the character after it must
      // end the name: "<f>" and "<f " count, "<font" does not.
      if (at == 0 || at + 1 >= data.size() || (data[at - 1] != '<' && data[at - 1] != ':')) continue;
      const char next = data[at + 1];
      if (next == '>' || next == ' ' || next == '/' || next == '\t' || next == '\r' || next == '\n')
        found |= data[at - 1] == '<' ? kCellFormulas : kRuleFormulas | kCellFormulas;
    }
    if (keyed) {
      std::lock_guard<std::mutex> hold(lock);
      // A simple bound on the memory: the whole table is dropped and fills up again as needed.
      if (known.size() > 4096) known.clear();
      known[key] = found;
    }
    return found & kinds;
  }

  // Works out the used range again, such as "B2:D10", just before a changed sheet is saved. It
  // sets no mark of its own, because save_to calls it for sheets that are already dirty.
  void update_dimension(SheetInfo& info) {
    pugi::xml_node root = info.xml->doc.document_element();
    if (!is(root, "worksheet")) return;
    pugi::xml_node sheet_data = child(root, "sheetData");
    int min_row = 0, max_row = 0, min_col = 0, max_col = 0;
    int last_row = 0;
    for (pugi::xml_node r = sheet_data.first_child(); r; r = r.next_sibling()) {
      if (!is(r, "row")) continue;
      int n = int_attr(r, "r", last_row + 1);
      last_row = n;
      auto take = [&](int col) {
        if (!min_row || n < min_row) min_row = n;
        max_row = std::max(max_row, n);
        if (!min_col || col < min_col) min_col = col;
        max_col = std::max(max_col, col);
      };
      // Needs two cells a row where the other branch visits them all. It relies on every write
      // keeping the cells of a normalised sheet in order.
      if (info.normalised) {
        // Cells in order with explicit positions: a row's first and last cell are its extent.
        pugi::xml_node first = next_element(r.first_child(), "c");
        if (!first) continue;
        pugi::xml_node last = first;
        // Searches from the end, because other elements such as extLst may follow the cells.
        for (pugi::xml_node c = r.last_child(); c; c = c.previous_sibling())
          if (is(c, "c")) {
            last = c;
            break;
          }
        take(cell_column(first));
        take(cell_column(last));
        continue;
      }
      int col = 0;
      for (pugi::xml_node c = r.first_child(); c; c = c.next_sibling()) {
        if (!is(c, "c")) continue;
        auto ref = parse_cell_ref(c.attribute("r").value());
        col = ref ? ref->column : col + 1;
        take(col);
      }
    }
    // A sheet without cells has the range "A1", and a single cell is written without a colon.
    std::string ref = "A1";
    if (min_row) {
      ref = column_letters(min_col) + std::to_string(min_row);
      if (max_row != min_row || max_col != min_col) ref += ":" + column_letters(max_col) + std::to_string(max_row);
    }
    pugi::xml_node dim = child(root, "dimension");
    if (!dim) dim = insert_ordered(root, "dimension", kWorksheetOrder);
    if (!dim.attribute("ref")) dim.append_attribute("ref");
    dim.attribute("ref").set_value(ref.c_str());
  }

  // ---- save -----------------------------------------------------------------------------

  Status too_large_to_save(const std::string& what) const {
    return Status::failure(ErrorCode::TooLarge, "통합 문서가 너무 커서 저장할 수 없습니다 (" + what +
                                                    "). 시트를 나누거나 내용을 줄여 주세요.");
  }

  // A package too large for the plain zip format, built whole in memory by libzip (Zip64).
  Status save_joined(const std::filesystem::path& target, const std::vector<OutEntry>& out) {
    std::string bytes;
    Status s = write_zip(&zip, out, bytes);
    if (!s) return s;
    if (bytes.size() > limits.max_file_bytes)
      return too_large_to_save("파일 크기 " + std::to_string(bytes.size() >> 20) + " MiB");
    s = write_package(target, bytes);
    if (!s) return s;
    // The written bytes become the new source, so save_to can clear its lists of changes
    // afterwards, as on the other path.
    s = zip.open(std::move(bytes), limits, true);
    if (!s) return Status::failure(ErrorCode::Io, "저장한 파일을 다시 읽을 수 없습니다: " + s.error);
    return {};
  }

  // Collects what the package will hold, checks it against the limits, lays it out, writes it and
  // makes the result the new source. The lists of pending changes are cleared at the end only, so
  // after a failure the workbook still knows all its edits.
  Status save_to(const std::filesystem::path& target) {
    for (auto& info : sheets)
      if (info.xml && info.xml->dirty) update_dimension(info);
    // A deque, because out keeps pointers to these strings, and adding at its end does not move
    // the elements already there.
    std::deque<std::string> data;
    std::vector<OutEntry> out;
    // What the package will hold, checked against the same limits an open applies, so a save
    // never writes a workbook that cannot be opened again.
    std::uint64_t total = 0;
    // The limit for a single part applies to XML parts only, while the total counts every part,
    // images and the like included.
    auto count_part = [&](const std::string& name, std::uint64_t size) -> Status {
      if (is_xml_part_name(name) && size > limits.max_part_uncompressed)
        return too_large_to_save(valid_utf8(name) + " " + std::to_string(size >> 20) + " MiB");
      total += size;
      return {};
    };
    for (const auto& e : zip.entries()) {
      std::string key = ascii_lower(e.part);
      // Entries without a part name, such as folders, are neither deleted nor looked up; they are
      // copied as they stand.
      if (!e.part.empty() && deleted.count(key)) continue;
      auto it = e.part.empty() ? xml.end() : xml.find(key);
      Status s;
      // Being parsed is not enough: only a dirty part is written from its tree. The others are
      // copied from the source by entry index, so what this layer does not understand is kept as
      // it was.
      if (it != xml.end() && it->second->dirty) {
        data.push_back(serialise_xml(it->second->doc, static_cast<std::size_t>(e.size)));
        if (it->second->invalid_utf8) make_valid_utf8(data.back());
        out.push_back({e.name, false, 0, &data.back()});
        s = count_part(e.name, data.back().size());
      } else {
        out.push_back({e.name, true, e.index, nullptr});
        s = count_part(e.name, e.size);
      }
      if (!s) return s;
    }
    // New parts have no source entry, so they are always written from their trees, after the
    // entries of the source and in the order they were added.
    for (const auto& key : added) {
      auto it = xml.find(key);
      if (it == xml.end()) continue;
      data.push_back(serialise_xml(it->second->doc));
      out.push_back({added_names.at(key), false, 0, &data.back()});
      Status s = count_part(added_names.at(key), data.back().size());
      if (!s) return s;
    }
    if (out.size() > limits.max_entries) return too_large_to_save("항목 " + std::to_string(out.size()) + "개");
    if (total > limits.max_total_uncompressed)
      return too_large_to_save("압축을 푼 크기 " + std::to_string(total >> 20) + " MiB");
    // The package is written as laid out: untouched entries straight from the memory they were
    // read into, still compressed; only the changed parts are deflated.
    PackageLayout layout;
    Status s = lay_out_package(&zip, out, layout);
    if (!s) return s;
    if (layout.size > limits.max_file_bytes)
      return too_large_to_save("파일 크기 " + std::to_string(layout.size >> 20) + " MiB");
    // The plain format has limits on sizes and entry counts. Past them the package is built by
    // save_joined, which still needs out and the texts it points at.
    if (layout.needs_zip64) {
      s = save_joined(target, out);
      if (!s) return s;
    } else {
      // The layout no longer needs the serialised texts, so their memory is given back before the
      // write.
      data.clear();
      s = write_package(target, layout.pieces);
      if (!s) return s;
      // The saved package is the new source: untouched and saved parts are copied from it next
      // time. Its directory is read back and must list what was laid out; should it not, the
      // old source stays and every change stays pending.
      s = zip.adopt(std::move(layout), limits);
      if (!s) return Status::failure(ErrorCode::Io, "저장한 파일을 다시 읽을 수 없습니다: " + s.error);
    }
    // Source and trees now agree: removed entries are gone from the new source, and added parts
    // are ordinary entries in it.
    deleted.clear();
    added.clear();
    added_names.clear();
    for (auto& [key, part] : xml) part->dirty = false;
    modified = false;
    // Later calls of save go to the new path. origin stays the same, so cells read before the save
    // can still be put back in their stored form.
    path = target;
    return {};
  }
};

// ---- public API ---------------------------------------------------------------------------

namespace {
template <class F>
Status guarded(F&& f) {
  // Turns exceptions into a Status, so none of them leaves the public methods that run inside it.
  // bad_alloc is caught first, because it is also a std::exception.
  try {
    return f();
  } catch (const std::bad_alloc&) {
    return Status::failure(ErrorCode::TooLarge, "메모리가 부족합니다");
  } catch (const std::exception& e) {
    return Status::failure(ErrorCode::Io, std::string("예기치 않은 오류: ") + e.what());
  } catch (...) {
    return Status::failure(ErrorCode::Io, "예기치 않은 오류");
  }
}

Status not_open() { return Status::failure(ErrorCode::InvalidArgument, "열린 통합 문서가 없습니다."); }

// A workbook without a file is a workbook of its own.
std::string memory_origin() {
  // The counter makes each text unique within the process: "memory:1", "memory:2" and so on. Cells
  // of one such workbook are not taken for those of another. It is atomic because workbooks may be
  // created on several threads.
  static std::atomic<std::uint64_t> next{0};
  return "memory:" + std::to_string(++next);
}
}  // namespace

// The preamble of every edit of one sheet: an open, writable workbook and a sheet of that name.
namespace {
// One warning line for the cells one write cut at the limit: the sheet and the first few cells.
void log_cut_cells(std::string_view sheet, const std::vector<std::string>& cells) {
  // Ten cells are named and the rest are counted: for twelve cells the line lists ten and ends
  // with the number 2.
  constexpr std::size_t kNamed = 10;
  std::string names;
  for (std::size_t i = 0; i < cells.size() && i < kNamed; ++i) names += (i ? ", " : "") + cells[i];
  if (cells.size() > kNamed) names += " 외 " + std::to_string(cells.size() - kNamed) + "칸";
  const std::string limit = kMaxCellTextLabel;
  kestrin::app_logger().warning("'" + std::string(sheet) + "' 시트 " + names + ": 한 칸에 담을 수 있는 " + limit +
                                "자를 넘어 " + limit + "자까지만 저장했습니다.");
}
}  // namespace

// Runs f with the sheet's index once the workbook is known to be open and writable and the sheet
// exists. The list of cut cells is emptied before and after, so the warning speaks of this edit
// alone, and it is written only when the edit succeeded. A nested public call that needs the state
// can use impl_ as usual.
template <class F>
Status Workbook::edit_sheet(std::string_view sheet, F&& f) {
  if (!impl_) return not_open();
  return guarded([&]() -> Status {
    Impl& d = *impl_;
    Status s = d.check_writable();
    if (!s) return s;
    int index;
    s = d.sheet_for(sheet, index);
    if (!s) return s;
    d.cut_cells.clear();
    s = f(d, index);
    if (!d.cut_cells.empty()) {
      if (s) log_cut_cells(sheet, d.cut_cells);
      d.cut_cells.clear();
    }
    return s;
  });
}

// Defaulted here and not in the header, because Impl must be a complete type where its owner is
// destroyed or moved.
Workbook::Workbook() = default;
Workbook::~Workbook() = default;
Workbook::Workbook(Workbook&&) noexcept = default;
Workbook& Workbook::operator=(Workbook&&) noexcept = default;

// Loads into a new Impl and takes it over as the last step, so after a failed open the workbook
// that was open before is still there.
Status Workbook::open(const std::filesystem::path& path, OpenMode mode, const OpenLimits& limits) {
  return guarded([&]() -> Status {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec))
      return Status::failure(ErrorCode::Io, "파일이 존재하지 않습니다: " + path.string());
    if (std::filesystem::is_directory(path, ec))
      return Status::failure(ErrorCode::NotXlsx, "올바른 xlsx 파일이 아닙니다 (폴더입니다): " + path.string());
    std::string bytes;
    Status s = read_file(path, limits.max_file_bytes, bytes);
    if (!s) return s;
    auto impl = std::make_unique<Impl>();
    impl->path = path;
    std::error_code canonical_error;
    // The canonical path makes two ways of writing one file's path give the same origin. When it
    // cannot be worked out, the absolute path is used.
    impl->origin = "file:" + std::filesystem::weakly_canonical(path, canonical_error).string();
    if (canonical_error) impl->origin = "file:" + std::filesystem::absolute(path, canonical_error).string();
    impl->mode = mode;
    impl->limits = limits;
    s = impl->load_package(std::move(bytes), false);
    if (!s) return s;
    // Leftovers of interrupted saves are cleared only when opening for edit, and only after the
    // file has proved readable. A read-only open leaves the folder alone.
    if (mode == OpenMode::Edit) remove_stale_temp_files(save_target(path));
    impl_ = std::move(impl);
    return {};
  });
}

// path stays empty, so save refuses until save_as has given the workbook a file. Its origin is its
// own, and cells from another workbook are not taken as stored here.
Status Workbook::open_bytes(std::string bytes, OpenMode mode, const OpenLimits& limits) {
  return guarded([&]() -> Status {
    if (bytes.size() > limits.max_file_bytes)
      return Status::failure(ErrorCode::TooLarge, "파일이 너무 큽니다 (" + std::to_string(bytes.size()) + " 바이트)");
    auto impl = std::make_unique<Impl>();
    impl->origin = memory_origin();
    impl->mode = mode;
    impl->limits = limits;
    Status s = impl->load_package(std::move(bytes), false);
    if (!s) return s;
    impl_ = std::move(impl);
    return {};
  });
}

Status Workbook::create(std::string_view first_sheet_name) {
  // Unlike open, this closes the current workbook first, so none is open after a failure.
  impl_.reset();
  return guarded([&]() -> Status {
    Status s = check_sheet_name(first_sheet_name);
    if (!s) return s;
    const std::string content_types =
        R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
        "\n"
        R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
        R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
        R"(<Default Extension="xml" ContentType="application/xml"/>)"
        R"(<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>)"
        R"(<Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/>)"
        R"(</Types>)";
    const std::string root_rels =
        R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
        "\n"
        R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
        R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>)"
        R"(</Relationships>)";
    const std::string workbook =
        R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
        "\n"
        R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
        R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
        R"(<workbookPr/><bookViews><workbookView activeTab="0"/></bookViews><sheets/><calcPr calcId="191029"/></workbook>)";
    const std::string workbook_rels =
        R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
        "\n"
        R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
        R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>)"
        R"(</Relationships>)";
    const std::string styles = kStylesXml;
    // A small package is built in memory and then loaded like any file, so a new workbook and an
    // opened one have the same state. The entries only point at the strings above, which live
    // until write_zip is done.
    std::vector<OutEntry> entries = {{"[Content_Types].xml", false, 0, &content_types},
                                     {"_rels/.rels", false, 0, &root_rels},
                                     {"xl/workbook.xml", false, 0, &workbook},
                                     {"xl/_rels/workbook.xml.rels", false, 0, &workbook_rels},
                                     {"xl/styles.xml", false, 0, &styles}};
    std::string bytes;
    s = write_zip(nullptr, entries, bytes);
    if (!s) return s;
    auto impl = std::make_unique<Impl>();
    impl->origin = memory_origin();
    s = impl->load_package(std::move(bytes), true);
    if (!s) return s;
    // Has to come before add_sheet, which works on impl_. If adding fails, the workbook without
    // sheets is dropped again.
    impl_ = std::move(impl);
    s = add_sheet(first_sheet_name);
    if (!s) {
      impl_.reset();
      return s;
    }
    return {};
  });
}

bool Workbook::is_open() const { return impl_ != nullptr; }
// Without an open workbook nothing can be written, so the answer is true.
bool Workbook::read_only() const { return !impl_ || impl_->mode == OpenMode::ReadOnly; }

const std::filesystem::path& Workbook::path() const {
  // The method returns a reference, so the empty path must outlive the call.
  static const std::filesystem::path empty;
  return impl_ ? impl_->path : empty;
}

std::vector<std::string> Workbook::sheet_names() const {
  std::vector<std::string> names;
  if (!impl_) return names;
  for (const auto& s : impl_->sheets) names.emplace_back(s.node.attribute("name").value());
  return names;
}

int Workbook::sheet_count() const { return impl_ ? int(impl_->sheets.size()) : 0; }

std::optional<int> Workbook::sheet_index(std::string_view name) const {
  if (!impl_) return std::nullopt;
  return impl_->find_sheet(name);
}

Status Workbook::add_sheet(std::string_view name, int position) {
  if (!impl_) return not_open();
  return guarded([&]() -> Status {
    Impl& d = *impl_;
    Status s = d.check_writable();
    if (!s) return s;
    s = d.check_new_name(name, -1);
    if (!s) return s;
    const int count = int(d.sheets.size());
    // A position outside the list means the end.
    if (position < 0 || position > count) position = count;
    // A part name never used in this package.
    std::string folder = d.workbook_part.substr(0, d.workbook_part.rfind('/') + 1) + "worksheets/";
    std::string part;
    // The name must be free in the source, among the parsed parts and among the added ones.
    // Entries of deleted sheets still count as taken, so a new sheet does not get the name of one
    // that was just removed.
    for (int n = 1;; ++n) {
      part = folder + "sheet" + std::to_string(n) + ".xml";
      std::string key = ascii_lower(part);
      if (!d.zip.find(part) && !d.xml.count(key) && std::find(d.added.begin(), d.added.end(), key) == d.added.end())
        break;
    }
    XmlPart* ct;
    // Read before the first change, so a failure here leaves the workbook as it was.
    s = d.content_types(ct);
    if (!s) return s;
    std::string rid = d.add_relationship(d.workbook_rels, kRelWorksheet, relative_target(d.workbook_part, part));
    s = d.add_override(part, kCtWorksheet);
    if (!s) return s;
    // The new id is one above the highest in use: with 1 and 4 it is 5. The ids need not follow
    // the order of the tabs.
    int sheet_id = 0;
    for (const auto& info : d.sheets) sheet_id = std::max(sheet_id, int_attr(info.node, "sheetId", 0));
    std::string rel_prefix = d.relationship_prefix();
    std::string element = prefix_of(d.sheets_node) + "sheet";
    pugi::xml_node node;
    // The element goes before the sheet now at that position. The element order must match the
    // order of d.sheets, because the index stands for the tab position everywhere else.
    if (position < count)
      node = d.sheets_node.insert_child_before(element.c_str(), d.sheets[std::size_t(position)].node);
    else
      node = d.sheets_node.append_child(element.c_str());
    node.append_attribute("name").set_value(std::string(name).c_str());
    node.append_attribute("sheetId").set_value(std::to_string(sheet_id + 1).c_str());
    node.append_attribute((rel_prefix + ":id").c_str()).set_value(rid.c_str());
    SheetInfo info;
    info.node = node;
    info.part = part;
    // Only the first sheet of a workbook starts out selected; otherwise two tabs would be selected
    // as a group.
    info.xml = d.new_part(part, worksheet_xml(count == 0));
    // An empty sheet is in order by nature, so the first write need not check it.
    info.normalised = true;
    d.sheets.insert(d.sheets.begin() + position, std::move(info));
    // Sheets from the position on move up by one, and everything that counts tabs follows. A sheet
    // added at the end moves nothing.
    if (count > 0 && position < count)
      d.remap_positions([position](int old) { return old >= position ? old + 1 : old; }, count + 1);
    d.mark(d.workbook);
    return {};
  });
}

Status Workbook::rename_sheet(std::string_view old_name, std::string_view new_name) {
  return edit_sheet(old_name, [&](Impl& d, int index) -> Status {
    Status s;
    if (old_name == new_name) return {};
    s = d.check_new_name(new_name, index);
    if (!s) return s;
    // A copy, because the name is still needed after the attribute that holds it has been changed.
    std::string old_copy(old_name);
    // The attribute changes first, then the names and formulas that refer to it. A name or formula
    // is changed by its text, so this does not depend on the sheet's position.
    d.sheets[std::size_t(index)].node.attribute("name").set_value(std::string(new_name).c_str());
    d.rename_in_defined_names(old_copy, new_name);
    d.rename_in_formulas(old_copy, new_name);
    d.mark(d.workbook);
    return {};
  });
}

Status Workbook::delete_sheet(std::string_view name) {
  return edit_sheet(name, [&](Impl& d, int index) -> Status {
    if (d.sheets.size() == 1)
      return Status::failure(ErrorCode::InvalidArgument, "통합 문서의 마지막 시트는 삭제할 수 없습니다.");
    std::string name_copy(name);
    // Copied, because the entry is erased from the list while its part name and node are still
    // needed.
    SheetInfo info = d.sheets[std::size_t(index)];
    std::string rid = prefixed_attribute(info.node, "id").value();
    d.sheets_node.remove_child(info.node);
    d.sheets.erase(d.sheets.begin() + index);
    // Shared by another sheet, the relationship has to stay, or that sheet would lose its
    // contents.
    bool rid_shared = false;  // a damaged workbook may list two sheets under one relationship
    for (const auto& other : d.sheets) rid_shared = rid_shared || rid == prefixed_attribute(other.node, "id").value();
    if (!rid_shared)
      for (const auto& r : relationships(d.workbook_rels))
        if (r.id == rid) d.workbook_rels->doc.document_element().remove_child(r.node);
    d.mark(d.workbook_rels);
    // The sheet is already off the list and its relationship is gone, so neither protects the
    // part. Parts such as drawings go with it when no other part uses them.
    d.remove_part_tree(info.part, false);
    const int count_after = int(d.sheets.size());
    // The deleted position becomes -1 and later ones move down by one. This runs after the erase,
    // with the number of sheets that are left.
    d.remap_positions([index](int old) { return old == index ? -1 : (old > index ? old - 1 : old); }, count_after);
    d.drop_defined_names_of(name_copy);
    d.drop_calc_chain();
    return {};
  });
}

Status Workbook::reorder_sheets(const std::vector<std::string>& order) {
  if (!impl_) return not_open();
  return guarded([&]() -> Status {
    Impl& d = *impl_;
    Status s = d.check_writable();
    if (!s) return s;
    const std::size_t n = d.sheets.size();
    if (order.size() != n)
      return Status::failure(ErrorCode::InvalidArgument, "시트 순서에 모든 시트가 한 번씩 있어야 합니다.");
    // Indexed by the old position: for sheets A, B, C and the order C, A, B it holds 1, 2, 0. The
    // same table serves as a test for duplicates and as the map for remap_positions.
    std::vector<int> new_of_old(n, -1);
    std::vector<SheetInfo> sorted;
    for (std::size_t i = 0; i < n; ++i) {
      auto old = d.find_sheet(order[i]);
      // With the sizes equal, no unknown name and no name twice means that each sheet is named
      // exactly once.
      if (!old || new_of_old[std::size_t(*old)] >= 0)
        return Status::failure(ErrorCode::InvalidArgument, "시트 순서에 모든 시트가 한 번씩 있어야 합니다.");
      new_of_old[std::size_t(*old)] = int(i);
    }
    bool same = true;
    for (std::size_t i = 0; i < n; ++i) same = same && new_of_old[i] == int(i);
    // An order that changes nothing does not mark the workbook as modified.
    if (same) return {};
    sorted.resize(n);
    for (std::size_t i = 0; i < n; ++i) sorted[std::size_t(new_of_old[i])] = d.sheets[i];
    // Re-append the <sheet> elements in the new order, after the last one that stays.
    for (auto& info : sorted) d.sheets_node.append_move(info.node);
    d.sheets = std::move(sorted);
    d.remap_positions(
        [&new_of_old](int old) { return old >= 0 && old < int(new_of_old.size()) ? new_of_old[std::size_t(old)] : -1; },
        int(n));
    return {};
  });
}

// The position counts in the list without the moved sheet: moving A to 2 in A, B, C gives B, C, A.
// The work is done by reorder_sheets, which also checks for read-only.
Status Workbook::move_sheet(std::string_view name, int new_position) {
  if (!impl_) return not_open();
  auto names = sheet_names();
  auto it = std::find(names.begin(), names.end(), name);
  if (it == names.end())
    return Status::failure(ErrorCode::NoSuchSheet, "시트 '" + std::string(name) + "'이(가) 없습니다.");
  if (new_position < 0 || new_position >= int(names.size()))
    return Status::failure(ErrorCode::InvalidArgument, "잘못된 시트 위치");
  std::string moved = *it;
  names.erase(it);
  names.insert(names.begin() + new_position, moved);
  return reorder_sheets(names);
}

int Workbook::active_sheet() const {
  if (!impl_) return 0;
  pugi::xml_node view = impl_->book_view(false);
  int active = view ? int_attr(view, "activeTab", 0) : 0;
  // A stored tab number may lie outside the list, so it is brought into range; without sheets it
  // is 0.
  return std::clamp(active, 0, std::max(0, sheet_count() - 1));
}

Status Workbook::set_active_sheet(std::string_view name) {
  return edit_sheet(name, [&](Impl& d, int index) -> Status {
    pugi::xml_node view = d.book_view(true);
    if (!view.attribute("activeTab")) view.append_attribute("activeTab");
    view.attribute("activeTab").set_value(std::to_string(index).c_str());
    // firstSheet is the first tab shown in the tab bar. It is lowered when the active tab would
    // lie to the left of it and out of view.
    if (view.attribute("firstSheet") && int_attr(view, "firstSheet", 0) > index)
      view.attribute("firstSheet").set_value(std::to_string(index).c_str());
    d.mark(d.workbook);
    // Only the active sheet is selected, so the program does not open with grouped sheets.
    for (std::size_t i = 0; i < d.sheets.size(); ++i) {
      pugi::xml_node sheet_data;
      if (!d.sheet_xml(int(i), sheet_data, false)) continue;
      pugi::xml_node views = child(d.sheets[i].xml->doc.document_element(), "sheetViews");
      pugi::xml_node v = views ? child(views, "sheetView") : pugi::xml_node();
      if (!v) continue;
      bool selected = ascii_lower(v.attribute("tabSelected").value()) == "1" ||
                      ascii_lower(v.attribute("tabSelected").value()) == "true";
      // Sheets already in the right state are not marked, so they are copied unchanged on save.
      // All sheets are loaded for this, and one that cannot be loaded is passed over.
      if (selected == (int(i) == index)) continue;
      if (int(i) == index) {
        if (!v.attribute("tabSelected")) v.prepend_attribute("tabSelected");
        v.attribute("tabSelected").set_value("1");
      } else {
        v.remove_attribute("tabSelected");
      }
      d.mark(d.sheets[i].xml);
    }
    return {};
  });
}

// Builds rows by position: row n goes to rows[n - 1], and gaps become empty rows or cells. With
// options.columns set, each row ends up exactly that wide; otherwise it reaches to its last cell.
// Limits on the cell count and on memory are checked as the result grows.
Status Workbook::read_sheet(std::string_view sheet, std::vector<Row>& rows, const ReadOptions& options) {
  rows.clear();
  if (!impl_) return not_open();
  impl_->cancel = &cancel_;
  // Takes the cancel pointer away on every way out of the read, since it points at a member of
  // this object and must not be used by later calls.
  struct Unset {
    Impl& d;
    ~Unset() { d.cancel = nullptr; }
  } unset{*impl_};
  return guarded([&]() -> Status {
    Impl& d = *impl_;
    int index;
    Status s = d.sheet_for(sheet, index);
    if (!s) return s;
    pugi::xml_node sheet_data;
    s = d.sheet_xml(index, sheet_data, false);
    if (!s) return s;
    const int columns = std::max(0, options.columns);
    std::uint64_t cells = 0;
    std::uint64_t text_bytes = 0;  // texts and formulas handed out
    const std::uint64_t budget = d.limits.max_cells_per_read;
    auto too_large = [&]() {
      // clear would keep the memory, so the vector is swapped with an empty one. The callers
      // return right after, and its references to rows are not used again.
      std::vector<Row>().swap(rows);  // the memory goes back, not only the rows
      return Status::failure(ErrorCode::TooLarge, "시트가 너무 큽니다: " + valid_utf8(sheet) + " (한 번에 읽는 한도 셀 " +
                                                      std::to_string(budget) + "개, " + size_text(d.limits.max_read_bytes) + ")");
    };
    // Cells of a shared formula other than its first take their formulas from it once all is read.
    SharedFormulas masters;
    struct Member {
      int row, column;
      std::string si;
      pugi::xml_node c;
    };
    std::vector<Member> members;
    // Each cell keeps its stored form; the items of the shared strings it names are kept once a read.
    const bool keep = d.keep_stored && options.keep_stored;
    const std::string& part = d.sheets[std::size_t(index)].part;
    const bool texts_valid = d.sheets[std::size_t(index)].xml->texts_valid;
    // Many cells can name the same shared string, so they share one serialised copy.
    std::map<int, std::shared_ptr<const std::string>> items;
    auto keep_cell = [&](Cell& cell, pugi::xml_node c, int row, int column) {
      std::shared_ptr<const std::string> item;
      if (std::string_view(c.attribute("t").value()) == "s")
        if (auto at = parse_int(node_text(child(c, "v"))); at && *at >= 0 && std::size_t(*at) < d.shared_nodes.size()) {
          // An entry of the map starts as null and is filled at first use.
          auto& kept = items[*at];
          if (!kept) kept = std::make_shared<const std::string>(serialise_node(d.shared_nodes[std::size_t(*at)]));
          item = kept;
        }
      cell.stored = keep_stored(c, cell, d.origin, part, row, column, std::move(item));
      text_bytes += cell.stored->xml.capacity() + sizeof(StoredCell);
    };
    int last_row = 0;
    unsigned walked = 0;
    for (pugi::xml_node r = sheet_data.first_child(); r; r = r.next_sibling()) {
      if (!is(r, "row")) continue;
      // The check is made every 256 rows, which keeps its cost low and still lets a long read stop
      // soon.
      if (++walked % 256 == 0 && d.cancelled()) {
        std::vector<Row>().swap(rows);
        return called_off();
      }
      int number = int_attr(r, "r", last_row + 1);
      if (number < 1 || number > kMaxRows) {
        rows.clear();
        return damaged("잘못된 행 번호");
      }
      last_row = number;
      int col = 0;
      for (pugi::xml_node c = r.first_child(); c; c = c.next_sibling()) {
        if (!is(c, "c")) continue;
        if (pugi::xml_attribute ra = c.attribute("r")) {
          auto ref = parse_cell_ref(ra.value());
          if (!ref) {
            rows.clear();
            return damaged("잘못된 셀 주소");
          }
          col = ref->column;
        } else {
          ++col;
        }
        if (col > kMaxColumns) {
          rows.clear();
          return damaged("잘못된 셀 주소");
        }
        // A cell to the right of the wanted columns is skipped, but its address was checked first,
        // so a damaged sheet is reported whatever width is asked for.
        if (columns > 0 && col > columns) continue;
        if (int(rows.size()) < number) {
          // The cost is counted before the memory is taken. A lone cell in row 1000000 with 10
          // columns asked for counts as 10 million cells and can be refused here.
          cells += std::uint64_t(number - int(rows.size())) * std::uint64_t(columns);
          if (cells > budget) return too_large();
          rows.resize(std::size_t(number));
        }
        Row& row = rows[std::size_t(number - 1)];
        if (int(row.size()) < col) {
          // With a fixed width the cells were counted together with their rows above, so only
          // free-width rows count here.
          if (columns == 0) cells += std::uint64_t(col) - row.size();
          if (cells > budget) return too_large();
          row.resize(std::size_t(col));
        }
        Cell& cell = row[std::size_t(col - 1)];
        cell = d.read_cell_node(c, texts_valid);
        text_bytes += cell.text.capacity() + cell.formula.capacity();
        // Capacities are counted, not lengths, because they are what the texts really take. Each
        // row adds the size of one Cell for its own overhead.
        if (text_bytes + (cells + std::uint64_t(rows.size())) * sizeof(Cell) > d.limits.max_read_bytes)
          return too_large();
        bool member = false;
        if (pugi::xml_node f = child(c, "f"); is_shared(f)) {
          // The first cell of a group may come after others in the file, so cells without a text
          // are collected and filled in after the walk.
          if (is_shared_master(f))
            masters[f.attribute("si").value()] = SharedFormula{number, col, cell.formula};
          else if (cell.formula.empty())
            members.push_back({number, col, f.attribute("si").value(), c}), member = true;
        }
        // A member is kept later, once its formula is known. The stored form is compared with the
        // cell's formula when it is written back.
        if (keep && !member) keep_cell(cell, c, number, col);
      }
    }
    // The places in rows are still valid: rows were only added since, and nothing was removed. A
    // group without a first cell leaves the formula empty.
    for (const Member& m : members) {
      auto master = masters.find(m.si);
      Cell& cell = rows[std::size_t(m.row - 1)][std::size_t(m.column - 1)];
      if (master != masters.end()) cell.formula = derived_formula(master->second, m.row, m.column);
      if (keep) keep_cell(cell, m.c, m.row, m.column);
      text_bytes += cell.formula.capacity();
      if (text_bytes + (cells + std::uint64_t(rows.size())) * sizeof(Cell) > d.limits.max_read_bytes)
        return too_large();
    }
    // Runs before the rows are brought to the wanted width. A cell with a formula but no value
    // still counts as content.
    if (options.drop_trailing_empty_rows) {
      auto blank = [](const Row& row) {
        return std::all_of(row.begin(), row.end(), [](const Cell& c) { return c.empty() && c.formula.empty(); });
      };
      while (!rows.empty() && blank(rows.back())) rows.pop_back();
    }
    // Fills up short rows, and gaps left by missing rows, with empty cells.
    if (columns > 0)
      for (auto& row : rows) row.resize(std::size_t(columns));
    return {};
  });
}

Status Workbook::read_sheet_text(std::string_view sheet, std::vector<std::vector<std::string>>& rows, int columns,
                                 bool drop_trailing_empty_rows) {
  rows.clear();
  std::vector<Row> cells;
  if (!impl_) return not_open();
  // Switched off for this one read. read_sheet hands errors back as a Status, so the line after it
  // that switches the setting on again is reached.
  impl_->keep_stored = false;  // texts only: no stored forms to keep
  Status s = read_sheet(sheet, cells, {columns, drop_trailing_empty_rows});
  impl_->keep_stored = true;
  if (!s) return s;
  return guarded([&]() -> Status {
    rows.reserve(cells.size());
    for (auto& row : cells) {
      if (rows.size() % 4096 == 4095 && cancel_ && cancel_()) {
        std::vector<std::vector<std::string>>().swap(rows);
        return called_off();
      }
      std::vector<std::string> texts;
      texts.reserve(row.size());
      // The texts are moved out of the cells, which are not used after this.
      for (auto& c : row) texts.push_back(std::move(c.text));
      rows.push_back(std::move(texts));
    }
    return {};
  });
}

// A place without a cell gives an empty Cell and success, not an error.
Status Workbook::read_cell(std::string_view sheet, int row, int column, Cell& cell) {
  cell = {};
  if (!impl_) return not_open();
  if (row < 1 || row > kMaxRows || column < 1 || column > kMaxColumns)
    return Status::failure(ErrorCode::InvalidArgument, "잘못된 셀 주소");
  return guarded([&]() -> Status {
    Impl& d = *impl_;
    int index;
    Status s = d.sheet_for(sheet, index);
    if (!s) return s;
    pugi::xml_node sheet_data;
    s = d.sheet_xml(index, sheet_data, false);
    if (!s) return s;
    // A sheet that a write put in order has its rows indexed: the row is looked up there, not
    // found by a walk from the sheet's first row.
    pugi::xml_node first = sheet_data.first_child(), end;
    int last_row = 0;
    if (const SheetInfo& info = d.sheets[std::size_t(index)]; info.rows_indexed) {
      auto at = info.rows_by_number.find(row);
      if (at == info.rows_by_number.end()) return {};
      first = at->second;
      // With the row known, the loop below runs over this one element. last_row is set so that the
      // row would be counted as the wanted one.
      end = first.next_sibling();
      last_row = row - 1;
    }
    for (pugi::xml_node r = first; r != end; r = r.next_sibling()) {
      if (!is(r, "row")) continue;
      int number = int_attr(r, "r", last_row + 1);
      last_row = number;
      if (number != row) continue;
      int col = 0;
      for (pugi::xml_node c = r.first_child(); c; c = c.next_sibling()) {
        if (!is(c, "c")) continue;
        auto ref = parse_cell_ref(c.attribute("r").value());
        col = ref ? ref->column : col + 1;
        // The walk goes on after a match. Should a sheet name a place twice, the last one counts,
        // as in read_sheet.
        if (col != column) continue;
        cell = d.read_cell_node(c);
        pugi::xml_node f = child(c, "f");
        // A later cell of a shared formula has no text, so the group's first cell is searched for
        // in the whole sheet. read_sheet avoids that search by collecting the groups as it goes.
        if (is_shared(f) && !is_shared_master(f) && cell.formula.empty())
          if (auto master = Impl::find_shared_master(sheet_data, f.attribute("si").value()))
            cell.formula = derived_formula(*master, row, column);
        std::shared_ptr<const std::string> item;
        if (std::string_view(c.attribute("t").value()) == "s")
          if (auto at = parse_int(node_text(child(c, "v"))); at && *at >= 0 && std::size_t(*at) < d.shared_nodes.size())
            item = std::make_shared<const std::string>(serialise_node(d.shared_nodes[std::size_t(*at)]));
        cell.stored = keep_stored(c, cell, d.origin, d.sheets[std::size_t(index)].part, row, column, std::move(item));
      }
    }
    return {};
  });
}

bool Workbook::holds_cells(std::string_view sheet) const {
  if (!impl_) return false;
  auto index = impl_->find_sheet(sheet);
  return index && impl_->sheets[std::size_t(*index)].worksheet;
}

std::string Workbook::sheet_kind(std::string_view sheet) const {
  if (!impl_) return {};
  auto index = impl_->find_sheet(sheet);
  if (!index) return {};
  const std::string id = prefixed_attribute(impl_->sheets[std::size_t(*index)].node, "id").value();
  for (const auto& r : relationships(impl_->workbook_rels))
    if (r.id == id) return r.type.substr(r.type.rfind('/') + 1);
  return {};
}

Status Workbook::check_contents() const {
  if (!impl_) return not_open();
  return guarded([&]() -> Status { return impl_->zip.check_contents(); });
}

// Looks in three places for what a rewrite of the cells would lose: the sheet's own elements,
// names local to it, and parts it points at. The search stops adding work once something is found.
Status Workbook::sheet_has_features(std::string_view sheet, bool& any) {
  any = false;
  if (!impl_) return not_open();
  return guarded([&]() -> Status {
    Impl& d = *impl_;
    int index;
    pugi::xml_node sheet_data;
    if (Status s = d.sheet_for(sheet, index); !s) return s;
    if (Status s = d.sheet_xml(index, sheet_data, false); !s) return s;
    const SheetInfo& info = d.sheets[std::size_t(index)];
    pugi::xml_node root = info.xml->doc.document_element();
    // A chart sheet (or any sheet that is no worksheet) is all content.
    any = !is(root, "worksheet") || worksheet_holds_more_than_cells(root);
    if (pugi::xml_node names = child(d.workbook->doc.document_element(), "definedNames"))
      for (pugi::xml_node n = names.first_child(); n && !any; n = n.next_sibling())
        any = is(n, "definedName") && n.attribute("localSheetId") && int_attr(n, "localSheetId", -1) == index;
    if (const std::string rels_name = rels_part_of(info.part); !any && d.part_exists(rels_name)) {
      XmlPart* rels = nullptr;
      if (Status s = d.load_part(rels_name, rels, false); !s) return s;
      for (const auto& r : relationships(rels)) any = any || (!r.external && relationship_holds_content(r.type));
    }
    return {};
  });
}

Status Workbook::write_rows(std::string_view sheet, const std::vector<Row>& rows, const WriteArea& area) {
  return edit_sheet(sheet, [&](Impl& d, int index) -> Status {
    return d.write_area(index, rows, area,
                        area.style == CellStyle::Wrap ? Impl::StyleMode::Wrap : Impl::StyleMode::Keep);
  });
}

Status Workbook::write_cells(std::string_view sheet, const std::vector<CellWrite>& cells, CellStyle style) {
  return edit_sheet(sheet, [&](Impl& d, int index) -> Status {
    return d.write_cells_at(index, cells, style == CellStyle::Wrap ? Impl::StyleMode::Wrap : Impl::StyleMode::Keep);
  });
}

Status Workbook::write_text_rows(std::string_view sheet, const std::vector<std::vector<std::string>>& rows,
                                 const WriteArea& area) {
  std::vector<Row> cells;
  cells.reserve(rows.size());
  for (const auto& r : rows) {
    Row row;
    row.reserve(r.size());
    // An empty text becomes an empty cell, not a text cell of length zero.
    for (const auto& t : r) row.push_back(t.empty() ? Cell{} : Cell::make_text(t));
    cells.push_back(std::move(row));
  }
  return write_rows(sheet, cells, area);
}

// Replaces the whole sheet but keeps its part, name and position. What hung off the old sheet is
// removed first, then the tree starts again from the template, and the rows are appended directly.
// No search for places is needed in an empty sheet.
Status Workbook::replace_sheet(std::string_view sheet, const std::vector<Row>& rows, bool wrap) {
  return edit_sheet(sheet, [&](Impl& d, int index) -> Status {
    Status s;
    SheetInfo& info = d.sheets[std::size_t(index)];
    if (!info.worksheet)
      return Status::failure(ErrorCode::InvalidArgument, "셀을 쓸 수 없는 시트입니다 (차트 시트 등)");
    pugi::xml_node old_data;
    s = d.sheet_xml(index, old_data, false);
    if (!s) return s;
    // Refuses a sheet whose part another sheet also names, since replacing one would replace the
    // other.
    s = d.check_one_reading(index, old_data);
    if (!s) return s;
    // The old contents go with everything hanging off the sheet (drawings, comments, tables).
    std::string rels_name = rels_part_of(info.part);
    if (d.part_exists(rels_name)) {
      XmlPart* rels = nullptr;
      std::vector<std::string> targets;
      if (d.load_part(rels_name, rels, false) && rels)
        for (const auto& r : relationships(rels))
          if (!r.external)
            if (auto t = resolve_target(info.part, r.target)) targets.push_back(*t);
      // The targets were read before this. With the relationships gone they no longer count as
      // references, so remove_part_tree can free what only this sheet used.
      d.remove_part(rels_name);
      d.remove_part_tree(targets, false);  // only what nothing else refers to
    }
    std::shared_ptr<XmlPart> part = info.xml;
    if (!part) {
      part = d.new_part(info.part, worksheet_xml(index == active_sheet()));
    } else {
      std::string text = worksheet_xml(index == active_sheet());
      // The old tree lies in the source buffer, so the document is reset before the buffer is
      // given back.
      part->doc.reset();
      std::string().swap(part->source);
      // The existing part object is used again, so pointers held in xml and in SheetInfo stay
      // valid.
      part->doc.load_buffer(text.data(), text.size(), pugi::parse_default | pugi::parse_declaration);
    }
    info.xml = part;
    info.normalised = true;
    // The index still holds handles into the tree that was just thrown away.
    info.drop_row_index();
    d.mark(part);
    d.drop_calc_chain();
    if (rows.empty()) return {};
    // Write row by row: each row as wide as it is.
    pugi::xml_node sheet_data;
    s = d.sheet_xml(index, sheet_data, true);
    if (!s) return s;
    SharedFormulas masters;
    std::string p = prefix_of(sheet_data);
    for (std::size_t i = 0; i < rows.size(); ++i) {
      // An empty row gets no element. The rows after it carry their own number, so the gap is
      // kept.
      if (rows[i].empty()) continue;
      if (int(i) >= kMaxRows || int(rows[i].size()) > kMaxColumns)
        return Status::failure(ErrorCode::InvalidArgument, "셀 범위가 시트 크기를 넘습니다");
      const int number = int(i) + 1;
      pugi::xml_node row = sheet_data.append_child((p + "row").c_str());
      row.append_attribute("r").set_value(std::to_string(number).c_str());
      for (std::size_t j = 0; j < rows[i].size(); ++j) {
        pugi::xml_node c = row.append_child((p + "c").c_str());
        c.append_attribute("r").set_value((column_letters(int(j) + 1) + std::to_string(number)).c_str());
        Cell value = rows[i][j];
        // Starts from style 0, since the old styles of the places are gone with the old sheet.
        s = d.write_cell(c, value, wrap ? Impl::StyleMode::FreshWrap : Impl::StyleMode::Fresh, masters, info.part);
        if (!s) return s;
      }
    }
    return {};
  });
}

Status Workbook::delete_rows(std::string_view sheet, int first_row, int count) {
  return edit_sheet(sheet, [&](Impl& d, int index) -> Status {
    if (first_row < 1 || count < 0) return Status::failure(ErrorCode::InvalidArgument, "잘못된 행 범위");
    if (!d.sheets[std::size_t(index)].worksheet)
      return Status::failure(ErrorCode::InvalidArgument, "셀을 쓸 수 없는 시트입니다 (차트 시트 등)");
    if (count == 0 || first_row > kMaxRows) return {};
    // The range is cut at the sheet's last row, in a wider type so the sum cannot overflow.
    // Starting at kMaxRows - 1 with a count of 10 leaves 2 rows.
    const int rows = int(std::min<long long>(kMaxRows, (long long)first_row + count - 1)) - first_row + 1;
    return change_sheet_rows(d, index, {RowChange::deleted(first_row, rows)}, true, nullptr, nullptr, nullptr);
  });
}

Status Workbook::append_rows(std::string_view sheet, const std::vector<Row>& rows) {
  return edit_sheet(sheet, [&](Impl& d, int index) -> Status {
    if (rows.empty()) return {};
    pugi::xml_node sheet_data;
    Status s = d.ordered_sheet(index, sheet_data);
    if (!s) return s;
    WriteArea area;
    // A sheet without values starts at row 1, because last_value_row gives 0 then. The sheet has
    // to be put in order first, so that the row numbers can be read from the elements.
    area.first_row = Impl::last_value_row(sheet_data) + 1;
    return d.write_area(index, rows, area, Impl::StyleMode::Keep, true);
  });
}

Status Workbook::set_column_widths(std::string_view sheet, const std::vector<double>& widths, int first_column) {
  if (!impl_) return not_open();
  return guarded([&]() -> Status {
    Impl& d = *impl_;
    Status s = d.check_writable();
    if (!s) return s;
    if (first_column < 1 || first_column + int(widths.size()) - 1 > kMaxColumns)
      return Status::failure(ErrorCode::InvalidArgument, "잘못된 열 범위");
    if (widths.empty()) return {};
    int index;
    s = d.sheet_for(sheet, index);
    if (!s) return s;
    pugi::xml_node sheet_data;
    s = d.sheet_xml(index, sheet_data, true);
    if (!s) return s;
    pugi::xml_node root = d.sheets[std::size_t(index)].xml->doc.document_element();
    pugi::xml_node cols = child(root, "cols");
    if (!cols) cols = insert_ordered(root, "cols", kWorksheetOrder);
    const std::string col_name = prefix_of(cols) + "col";
    for (std::size_t i = 0; i < widths.size(); ++i) {
      const int column = first_column + int(i);
      // Written as a negation so that NaN, for which every comparison is false, is refused as
      // well.
      if (!(widths[i] >= 0 && widths[i] <= 255)) return Status::failure(ErrorCode::InvalidArgument, "잘못된 열 너비");
      pugi::xml_node target;
      pugi::xml_node insert_before;
      // The col ranges stand in rising order, so the search ends at the range that holds the
      // column, or at the first one beyond it, which marks the place for a new element.
      for (pugi::xml_node c = cols.first_child(); c; c = c.next_sibling()) {
        if (!is(c, "col")) continue;
        int min = int_attr(c, "min", 0), max = int_attr(c, "max", 0);
        if (min <= column && column <= max) {
          target = c;
          break;
        }
        if (min > column) {
          insert_before = c;
          break;
        }
      }
      if (target) {
        // A range that covers more columns is split so that only this one changes. For 2 to 6 and
        // column 4, a copy becomes 2 to 3, another 5 to 6, and the element itself is left with 4.
        // The copies keep the old width and style.
        int min = int_attr(target, "min", 0), max = int_attr(target, "max", 0);
        if (min < column) {
          pugi::xml_node left = cols.insert_copy_before(target, target);
          left.attribute("max").set_value(std::to_string(column - 1).c_str());
          target.attribute("min").set_value(std::to_string(column).c_str());
        }
        if (max > column) {
          pugi::xml_node right = cols.insert_copy_after(target, target);
          right.attribute("min").set_value(std::to_string(column + 1).c_str());
          target.attribute("max").set_value(std::to_string(column).c_str());
        }
      } else {
        target = insert_before ? cols.insert_child_before(col_name.c_str(), insert_before)
                               : cols.append_child(col_name.c_str());
        target.append_attribute("min").set_value(std::to_string(column).c_str());
        target.append_attribute("max").set_value(std::to_string(column).c_str());
      }
      if (!target.attribute("width")) target.append_attribute("width");
      target.attribute("width").set_value(number_lexical(widths[i]).c_str());
      if (!target.attribute("customWidth")) target.append_attribute("customWidth");
      target.attribute("customWidth").set_value("1");
    }
    d.mark(d.sheets[std::size_t(index)].xml);
    return {};
  });
}

Status Workbook::wrap_cells(std::string_view sheet, int first_column, int last_column, bool only_with_value) {
  return edit_sheet(sheet, [&](Impl& d, int index) -> Status {
    Status s;
    pugi::xml_node sheet_data;
    s = d.ordered_sheet(index, sheet_data);
    if (!s) return s;
    bool changed = false;
    for (pugi::xml_node r = sheet_data.first_child(); r; r = r.next_sibling()) {
      if (!is(r, "row")) continue;
      for (pugi::xml_node c = r.first_child(); c; c = c.next_sibling()) {
        if (!is(c, "c")) continue;
        int col = cell_column(c);
        // A last_column of 0 means no limit to the right.
        if (col < first_column || (last_column > 0 && col > last_column)) continue;
        if (only_with_value && !child(c, "v") && !child(c, "is")) continue;
        int old = int_attr(c, "s", 0), now = 0;
        s = d.wrapped(old, now);
        if (!s) return s;
        // A cell that already has the wrapping style is left alone. When that holds for all cells,
        // the sheet is not marked.
        if (now == old && c.attribute("s")) continue;
        if (!c.attribute("s")) c.append_attribute("s");
        c.attribute("s").set_value(std::to_string(now).c_str());
        changed = true;
      }
    }
    if (changed) d.mark(d.sheets[std::size_t(index)].xml);
    return {};
  });
}

std::optional<std::uint64_t> Workbook::sheet_stamp(std::string_view sheet) const {
  if (!impl_) return std::nullopt;
  auto index = impl_->find_sheet(sheet);
  if (!index) return std::nullopt;
  const SheetInfo& info = impl_->sheets[std::size_t(*index)];
  // With changes not yet saved, the stored entry no longer describes the sheet, so there is no
  // stamp. After a save it describes the new entry.
  if (info.xml && info.xml->dirty) return std::nullopt;
  auto entry = impl_->zip.find(info.part);
  if (!entry) return std::nullopt;
  const ZipEntry& e = impl_->zip.entries()[*entry];
  if (!e.stored.located) return std::nullopt;
  // The CRC in the low half, the sizes mixed into the high half.
  const std::uint64_t sizes = (e.size * 0x9E3779B97F4A7C15ull) ^ (std::uint64_t(e.stored.bytes.size()) << 1);
  // Made from the entry's stored figures, without unpacking it. Equal stamps suggest equal
  // contents but do not prove them.
  return (sizes & 0xFFFFFFFF00000000ull) | e.stored.crc;
}

bool Workbook::modified() const { return impl_ && impl_->modified; }

Status Workbook::can_save() const {
  if (!impl_) return not_open();
  return guarded([&]() -> Status {
    if (Status s = impl_->zip.check_copies(); !s) return directory_reads_two_ways(s);
    return {};
  });
}

Status Workbook::reads_one_way() const {
  if (!impl_) return not_open();
  return guarded([&]() -> Status {
    const Impl& d = *impl_;
    for (int i = 0; i < int(d.sheets.size()); ++i) {
      const SheetInfo& info = d.sheets[std::size_t(i)];
      // A parsed sheet is checked in its tree, which may hold changes. For one not parsed, data is
      // null, so the call below checks only whether the part is shared.
      const auto kept = d.xml.find(ascii_lower(info.part));
      const pugi::xml_node data =
          kept != d.xml.end() ? child(kept->second->doc.document_element(), "sheetData") : pugi::xml_node();
      if (Status s = d.check_one_reading(i, data); !s) return s;
      if (!info.worksheet || kept != d.xml.end()) continue;
      // A sheet not read yet is checked in its text, one at a time, without building its tree; one
      // that cannot be read so (past a limit) is checked where a write reads it.
      std::string text;
      if (!d.read_unkept(info.part, text)) continue;
      if (auto twice = row_named_twice(std::string_view(text)))
        return sheet_names_row_twice(info.node.attribute("name").value(), *twice);
    }
    return {};
  });
}

Status Workbook::save() {
  if (!impl_) return not_open();
  // Only save asks whether the workbook may be written. save_as does not, so a copy of a workbook
  // opened as read-only can be written.
  Status s = impl_->check_writable();
  if (!s) return s;
  if (impl_->path.empty()) return Status::failure(ErrorCode::Io, "저장할 경로가 없습니다.");
  return save_as(impl_->path);
}

Status Workbook::save_as(const std::filesystem::path& path) {
  if (!impl_) return not_open();
  return guarded([&]() -> Status { return impl_->save_to(path); });
}

Status Workbook::follow_row_changes(std::string_view sheet, const std::vector<RowChange>& changes, bool* elsewhere,
                                    RowFeatures* taken, const RowFeatures* put_back) {
  // The outputs are emptied before the edit, so they hold nothing old when it is refused early.
  if (elsewhere) *elsewhere = false;
  if (taken) taken->changes.clear();
  return edit_sheet(sheet, [&](Impl& d, int index) -> Status {
    // The false here and the true in apply_row_changes are the one difference in the call to
    // change_sheet_rows. The other method also refuses sheets without cells up front.
    return change_sheet_rows(d, index, changes, false, elsewhere, taken, put_back);
  });
}

Status Workbook::apply_row_changes(std::string_view sheet, const std::vector<RowChange>& changes, bool* elsewhere,
                                   RowFeatures* taken, const RowFeatures* put_back) {
  if (elsewhere) *elsewhere = false;
  if (taken) taken->changes.clear();
  return edit_sheet(sheet, [&](Impl& d, int index) -> Status {
    if (!d.sheets[std::size_t(index)].worksheet)
      return Status::failure(ErrorCode::InvalidArgument, "셀을 쓸 수 없는 시트입니다 (차트 시트 등)");
    return change_sheet_rows(d, index, changes, true, elsewhere, taken, put_back);
  });
}

Status check_sheet_name(std::string_view name) {
  const std::string shown = valid_utf8(name);
  if (name.empty()) return Status::failure(ErrorCode::InvalidName, "시트 이름이 비어 있습니다.");
  // The length is counted in UTF-16 units, as spreadsheet programs do, so a character beyond
  // U+FFFF counts as two of the 31.
  auto length = utf16_length(name);
  if (!length) return Status::failure(ErrorCode::InvalidName, "시트 이름에 잘못된 문자가 있습니다: " + shown);
  if (*length > 31) return Status::failure(ErrorCode::InvalidName, "시트 이름은 31자를 넘을 수 없습니다: " + shown);
  // Goes through the bytes. All forbidden characters are ASCII, and the bytes of a longer UTF-8
  // character are 0x80 or more, so none is mistaken for one of them.
  for (char c : name) {
    if (std::string_view(":\\/?*[]").find(c) != std::string_view::npos)
      return Status::failure(ErrorCode::InvalidName, "시트 이름에는 : \\ / ? * [ ] 문자를 쓸 수 없습니다: " + shown);
    if (static_cast<unsigned char>(c) < 0x20)
      return Status::failure(ErrorCode::InvalidName, "시트 이름에 제어 문자를 쓸 수 없습니다.");
  }
  if (xml_forbids_in_name(name))
    return Status::failure(ErrorCode::InvalidName, "시트 이름에 쓸 수 없는 문자가 있습니다: " + shown);
  // References put the name between apostrophes, so one at either end is refused. One in the
  // middle is allowed and is doubled by quote_sheet.
  if (name.front() == '\'' || name.back() == '\'')
    return Status::failure(ErrorCode::InvalidName, "시트 이름은 작은따옴표(')로 시작하거나 끝날 수 없습니다: " + shown);
  return {};
}

}  // namespace kestrin::xlsx
