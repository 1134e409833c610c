// Cells as they are stored: kept when read, put back when written unchanged. See stored_cell.hpp.
#include "platform/xlsx/stored_cell.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <set>

#include "platform/xlsx/detail.hpp"

namespace kestrin::xlsx::detail {

namespace {

std::size_t text_hash(std::string_view text) { return std::hash<std::string_view>{}(text); }

std::string cell_name(int row, int column) { return column_letters(column) + std::to_string(row); }

// "B1:C3" or "B1" (with or without $): its corners; nullopt for anything else.
std::optional<std::pair<CellRef, CellRef>> parse_area(std::string_view text) {
  auto plain = [](std::string_view s) {
    std::string out;
    for (char ch : s)
      if (ch != '$') out.push_back(ch);
    return out;
  };
  const auto colon = text.find(':');
  auto a = parse_cell_ref(plain(text.substr(0, colon)));
  auto b = colon == std::string_view::npos ? a : parse_cell_ref(plain(text.substr(colon + 1)));
  if (!a || !b) return std::nullopt;
  return std::pair{CellRef{std::min(a->row, b->row), std::min(a->column, b->column)},
                   CellRef{std::max(a->row, b->row), std::max(a->column, b->column)}};
}

void set_text(pugi::xml_node n, const std::string& text) {
  while (n.first_child()) n.remove_child(n.first_child());
  n.append_child(pugi::node_pcdata).set_value(text.c_str());
}

// Calls `f(cell, its place)` for each cell element of the sheet with a readable reference, in order.
template <typename F>
void for_each_cell(pugi::xml_node sheet_data, F f) {
  for (pugi::xml_node r = sheet_data.first_child(); r; r = r.next_sibling()) {
    if (!is(r, "row")) continue;
    for (pugi::xml_node c = r.first_child(); c; c = c.next_sibling()) {
      if (!is(c, "c")) continue;
      if (auto at = parse_cell_ref(c.attribute("r").value())) f(c, *at);
    }
  }
}

}  // namespace

std::shared_ptr<const StoredCell> keep_stored(pugi::xml_node c, const Cell& value, std::string_view origin,
                                              std::string_view part, int row, int column,
                                              std::shared_ptr<const std::string> shared_item) {
  auto s = std::make_shared<StoredCell>();
  s->origin = origin;
  s->part = part;
  s->row = row;
  s->column = column;
  s->xml = serialise_node(c);
  s->kind = value.kind;
  s->number = value.number;
  s->formula = value.formula;
  s->text_size = value.text.size();
  s->text_hash = text_hash(value.text);
  if (shared_item && std::string_view(c.attribute("t").value()) == "s")
    if (pugi::xml_node v = child(c, "v"))
      if (auto index = parse_int(v.text().get())) {
        s->shared_index = *index;
        s->shared_item = std::move(shared_item);
      }
  return s;
}

// A formula that came to hold #REF! by following a row change, with the error as its result.
bool followed_into_ref_error(const Cell& cell, const StoredCell& s) {
  return cell.kind == CellKind::Error && cell.text == "#REF!" && !s.formula.empty() && !cell.formula.empty() &&
         cell.formula != s.formula && cell.formula.find("#REF!") != std::string::npos;
}

const StoredCell* usable_stored(const Cell& cell, std::string_view origin) {
  const StoredCell* s = cell.stored.get();
  if (!s || s->origin != origin) return nullptr;
  if (followed_into_ref_error(cell, *s)) return s;
  if (cell.kind != s->kind || cell.number != s->number || cell.formula.empty() != s->formula.empty()) return nullptr;
  if (cell.text.size() != s->text_size || text_hash(cell.text) != s->text_hash) return nullptr;
  return s;
}

bool write_stored(pugi::xml_node c, const StoredCell& stored, const Cell& value, int row, int column,
                  std::string_view part, const std::function<std::optional<int>(const StoredCell&)>& shared_index,
                  bool& formula_changed) {
  formula_changed = false;
  pugi::xml_document scratch;
  if (!scratch.load_buffer(stored.xml.data(), stored.xml.size(), pugi::parse_default | pugi::parse_ws_pcdata,
                           pugi::encoding_utf8))
    return false;
  const pugi::xml_node source = scratch.document_element();
  if (!source || prefix_of(source) != prefix_of(c)) return false;
  std::optional<int> shared;
  if (stored.shared_index >= 0) {
    shared = shared_index(stored);
    if (!shared) return false;
  }
  while (c.first_child()) c.remove_child(c.first_child());
  while (c.first_attribute()) c.remove_attribute(c.first_attribute());
  for (pugi::xml_attribute a = source.first_attribute(); a; a = a.next_attribute()) c.append_copy(a);
  for (pugi::xml_node n = source.first_child(); n; n = n.next_sibling()) c.append_copy(n);
  if (!c.attribute("r")) c.prepend_attribute("r");
  c.attribute("r").set_value(cell_name(row, column).c_str());

  const int rows = row - stored.row, columns = column - stored.column;
  const bool in_place = stored.part == part && rows == 0 && columns == 0;
  if (pugi::xml_node f = child(c, "f")) {
    const std::string_view type = f.attribute("t").value();
    const bool changed = value.formula != stored.formula;
    if (type == "shared" && (changed || !in_place)) {
      // Away from its group (or no longer as the group derives it): the cell's own formula.
      for (const char* a : {"t", "si", "ref"}) f.remove_attribute(a);
      set_text(f, value.formula);
      formula_changed = true;
    } else if (changed) {
      set_text(f, value.formula);
      formula_changed = true;
    }
    if (type == "array" && (rows != 0 || columns != 0))
      if (pugi::xml_attribute ref = f.attribute("ref"))
        if (auto area = parse_area(ref.value())) {
          const auto [a, b] = *area;
          std::string moved = cell_name(a.row + rows, a.column + columns);
          if (a.row != b.row || a.column != b.column) moved += ":" + cell_name(b.row + rows, b.column + columns);
          ref.set_value(moved.c_str());
        }
  }
  if (shared && *shared != stored.shared_index)
    if (pugi::xml_node v = child(c, "v")) set_text(v, std::to_string(*shared));
  if (followed_into_ref_error(value, stored)) {
    // The result is the error now; the formula keeps its form (an array stays one).
    for (const char* a : {"t", "vm"}) c.remove_attribute(a);
    c.append_attribute("t").set_value("e");
    pugi::xml_node v = child(c, "v");
    if (!v) v = c.append_child((prefix_of(c) + "v").c_str());
    set_text(v, "#REF!");
    formula_changed = true;
  }
  return true;
}

std::vector<ArrayRange> multi_cell_arrays(pugi::xml_node sheet_data) {
  std::vector<ArrayRange> out;
  // Most sheets hold no array formula: a cell's formula is looked at before its reference is read,
  // and the ranges' cells are gathered only once there is a range.
  for (pugi::xml_node r = sheet_data.first_child(); r; r = r.next_sibling()) {
    if (!is(r, "row")) continue;
    for (pugi::xml_node c = r.first_child(); c; c = c.next_sibling()) {
      if (!is(c, "c")) continue;
      pugi::xml_node f = child(c, "f");
      if (!f || std::string_view(f.attribute("t").value()) != "array") continue;
      auto at = parse_cell_ref(c.attribute("r").value());
      if (!at) continue;
      auto area = parse_area(f.attribute("ref").value());
      if (!area || (area->first.row == area->second.row && area->first.column == area->second.column)) continue;
      out.push_back(
          {at->row, at->column, area->first.row, area->first.column, area->second.row, area->second.column, {}});
    }
  }
  if (out.empty()) return out;
  for_each_cell(sheet_data, [&](pugi::xml_node, const CellRef& at) {
    for (ArrayRange& a : out)
      if (a.contains(at.row, at.column)) a.cells.push_back({at.row, at.column});
  });
  return out;
}

Status check_array_writes(pugi::xml_node sheet_data, const std::vector<PlannedWrite>& writes, std::string_view origin,
                          std::string_view part) {
  const std::vector<ArrayRange> arrays = multi_cell_arrays(sheet_data);
  if (arrays.empty()) return {};
  using Place = std::pair<int, int>;
  // The last write of each place, with the stored form it puts back (of this sheet, or none).
  struct Write {
    const Cell* cell = nullptr;
    const StoredCell* stored = nullptr;
  };
  std::map<Place, Write> planned;
  for (const PlannedWrite& w : writes) {
    const StoredCell* s = usable_stored(*w.cell, origin);
    planned[{w.row, w.column}] = {w.cell, s && s->part == part ? s : nullptr};
  }
  // The arrays' cells as the sheet holds them now. A stored form tells where its cell was when it
  // was read; the rows may have moved since (an undo state is older than the file), so it stands
  // for a cell of an array only while that place still holds exactly that element.
  std::map<Place, std::string> now;
  for (const ArrayRange& a : arrays)
    for (const Place& q : a.cells) now[q];
  for_each_cell(sheet_data, [&](pugi::xml_node c, const CellRef& at) {
    if (auto it = now.find({at.row, at.column}); it != now.end()) it->second = serialise_node(c);
  });
  auto holds = [&](const Place& p, const std::string& xml) {
    auto it = now.find(p);
    return it != now.end() && !it->second.empty() && it->second == xml;
  };
  // What each written place gets: what it holds now (the same element put back in its place), a
  // cell of the sheet that stood elsewhere (moved), or anything else (written over).
  std::set<Place> same;
  std::map<Place, std::set<Place>> goes;  // place of the sheet -> the places its cell is written to
  std::vector<ArrayRange> brought;        // arrays the writes put down, each over its range as written
  for (const auto& [at, w] : planned) {
    const StoredCell* s = w.stored;
    if (!s) continue;
    const Place read_at{s->row, s->column};
    const bool current = holds(read_at, s->xml);
    if (current && read_at == at && w.cell->formula == s->formula) {
      same.insert(at);
      continue;
    }
    if (current && read_at != at) goes[read_at].insert(at);
    if (s->xml.find("t=\"array\"") == std::string::npos) continue;
    pugi::xml_document scratch;
    if (!scratch.load_buffer(s->xml.data(), s->xml.size())) continue;
    pugi::xml_node f = child(scratch.document_element(), "f");
    if (std::string_view(f.attribute("t").value()) != "array") continue;
    if (auto area = parse_area(f.attribute("ref").value())) {
      const auto [a, b] = *area;
      const int dr = at.first - s->row, dc = at.second - s->column;
      brought.push_back({at.first, at.second, a.row + dr, a.column + dc, b.row + dr, b.column + dc, {}});
    }
  }
  auto kept = [&](const Place& p) { return !planned.count(p) || same.count(p); };
  auto refuse = [](const Place& p) {
    return Status::failure(ErrorCode::InvalidArgument,
                           "배열 수식의 일부만 바꾸거나 옮길 수는 없습니다 (셀 " + cell_name(p.first, p.second) +
                               "). 배열 수식의 셀을 모두 함께 옮기거나 지워 주세요.");
  };
  for (const ArrayRange& a : arrays) {
    const Place first{a.row, a.column};
    // Wherever its first cell went, every cell of the range went along by as many rows and columns.
    bool moved_whole = false;
    if (auto g = goes.find(first); g != goes.end())
      for (const Place& to : g->second) {
        const int dr = to.first - a.row, dc = to.second - a.column;
        for (const Place& q : a.cells) {
          auto cell_goes = goes.find(q);
          if (cell_goes == goes.end() || !cell_goes->second.count({q.first + dr, q.second + dc})) return refuse(to);
        }
        moved_whole = true;
      }
    if (moved_whole) continue;
    if (kept(first)) {
      // The array stays: nothing of its range may be written over (a place without a cell too).
      for (const auto& [p, w] : planned)
        if (a.contains(p.first, p.second) && !same.count(p)) return refuse(p);
      continue;
    }
    // Its first cell written over: then every cell of it, unless an array the writes put down
    // takes that cell into its own range.
    for (const Place& q : a.cells)
      if (kept(q) && std::none_of(brought.begin(), brought.end(),
                                  [&](const ArrayRange& b) { return b.contains(q.first, q.second); }))
        return refuse(first);
  }
  return {};
}

}  // namespace kestrin::xlsx::detail

namespace kestrin::xlsx {

bool same_stored_form(const Cell& a, const Cell& b) {
  if (!a.stored || !b.stored) return false;
  return a.stored == b.stored || a.stored->xml == b.stored->xml;
}

}  // namespace kestrin::xlsx
