// A change of a sheet's rows carried through the parts of the package. See row_parts.hpp.
#include "platform/xlsx/row_parts.hpp"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <set>

#include "platform/xlsx/detail.hpp"
#include "platform/xlsx/row_change.hpp"

namespace kestrin::xlsx::detail {

namespace {

// The kinds of a sheet's parts whose elements name its rows, each with its updater.
bool names_rows(const std::string& kind) {
  return kind == "table" || kind == "comments" || kind == "vmlDrawing" || kind == "drawing" || kind == "pivotTable";
}

// The walks of one row change over the package `package` gives access to.
struct RowWalk {
  PartAccess& package;

  static void set_formula_text(pugi::xml_node f, const std::string& text) {
    while (f.first_child()) f.remove_child(f.first_child());
    f.append_child(pugi::node_pcdata).set_value(text.c_str());
  }

  // A formula that came to hold #REF! stores that error as its result, as spreadsheet programs do.
  static void store_ref_error(pugi::xml_node c) {
    for (const char* a : {"t", "cm", "vm"}) c.remove_attribute(a);
    for (pugi::xml_node n = c.first_child(); n;) {
      pugi::xml_node next = n.next_sibling();
      if (!is(n, "f")) c.remove_child(n);
      n = next;
    }
    c.append_attribute("t").set_value("e");
    c.append_child((prefix_of(c) + "v").c_str()).append_child(pugi::node_pcdata).set_value("#REF!");
  }

  // Rewrites every cell formula of sheet `index` by the rule, for references into the sheet
  // `changed` (see rewrite_refs). A shared formula that the rule changes, or whose cells
  // `moving(row)` says are about to move, is first written out into each cell's own formula, so
  // no cell derives its formula from a first cell that stands elsewhere now. True when a formula
  // text changed. With `kept` and the opposite change's rule `undo`, a cell the change leaves as it
  // is but the opposite change would rewrite (a range whose first row moved out and back in) is
  // kept too.
  bool rewrite_sheet_formulas(int index, pugi::xml_node sheet_data, std::string_view changed, const RefRule& rule,
                              const std::function<bool(int)>& moving, std::vector<RowFeatures::Item>* kept = nullptr,
                              const RefRule* undo = nullptr) {
    const std::string own = package.sheet(index).node.attribute("name").value();
    const RefScope scope{false, own, changed};
    SharedFormulas masters;
    struct SharedCell {
      pugi::xml_node c, f;
      std::string derived, rewritten;
      std::string si;
    };
    std::vector<SharedCell> shared_cells;
    std::set<std::string> expand, kept_whole;
    bool changed_any = false;
    // A cell rewritten, as stored before and as left after (see keep_rewritten).
    auto keep = [&](pugi::xml_node c, std::string before) {
      if (!kept) return;
      RowFeatures::Item item;
      item.part = package.sheet(index).part, item.container = kRewrittenCell, item.stored = std::move(before);
      item.after = serialise_node(c);
      kept->push_back(std::move(item));
    };
    // Whether the opposite change would rewrite a formula text the change left as it was.
    auto undo_rewrites = [&](const std::string& text) {
      return kept && undo && rewrite_refs(text, scope, *undo) != text;
    };
    auto rewrite = [&](pugi::xml_node c, pugi::xml_node f, const std::string& text) {
      const std::string now = rewrite_refs(text, scope, rule);
      if (now == text) {
        if (undo_rewrites(text)) keep(c, serialise_node(c));
        return;
      }
      std::string before = kept ? serialise_node(c) : std::string();
      set_formula_text(f, now);
      if (holds_ref_error(now) && !holds_ref_error(text)) store_ref_error(c);
      changed_any = true;
      keep(c, std::move(before));
    };
    for (pugi::xml_node r = sheet_data.first_child(); r; r = r.next_sibling()) {
      if (!is(r, "row")) continue;
      for (pugi::xml_node c = r.first_child(); c; c = c.next_sibling()) {
        if (!is(c, "c")) continue;
        pugi::xml_node f = child(c, "f");
        if (!f) continue;
        if (!is_shared(f)) {
          if (const std::string text = node_text(f); !text.empty()) rewrite(c, f, text);
          continue;
        }
        std::string si = f.attribute("si").value();
        if (is_shared_master(f)) masters[si] = SharedFormula{row_number(r), cell_column(c), valid_utf8(node_text(f))};
        shared_cells.push_back({c, f, node_text(f), {}, std::move(si)});
      }
    }
    for (SharedCell& s : shared_cells) {
      const int row = row_number(s.c.parent());
      if (s.derived.empty()) {
        auto m = masters.find(s.si);
        if (m == masters.end()) continue;  // a cell of a group without a first cell: left as it is
        s.derived = derived_formula(m->second, row, cell_column(s.c));
      }
      s.rewritten = rewrite_refs(s.derived, scope, rule);
      if (s.rewritten != s.derived || moving(row)) expand.insert(s.si);
      else if (undo_rewrites(s.derived)) kept_whole.insert(s.si);
    }
    // A group the change leaves but the opposite change would write out is kept cell by cell.
    for (SharedCell& s : shared_cells)
      if (kept_whole.count(s.si) && !expand.count(s.si)) keep(s.c, serialise_node(s.c));
    for (SharedCell& s : shared_cells) {
      if (!expand.count(s.si) || s.derived.empty()) continue;
      std::string before = kept ? serialise_node(s.c) : std::string();
      for (const char* a : {"t", "si", "ref"}) s.f.remove_attribute(a);
      set_formula_text(s.f, s.rewritten);
      if (s.rewritten != s.derived) {
        changed_any = true;
        if (holds_ref_error(s.rewritten) && !holds_ref_error(s.derived)) store_ref_error(s.c);
      }
      keep(s.c, std::move(before));
    }
    if (changed_any || !expand.empty()) {
      package.mark(package.sheet(index).xml.get());
      package.recalc_on_load();
    }
    return changed_any;
  }

  // The formulas outside sheet `index` follow a change of its rows: the cells of every other
  // sheet and the defined names, for their references into it.
  // `touched` (when given) becomes true once a formula outside the sheet was rewritten; `kept`
  // (when given) receives each cell and name rewritten, to be put back on undo (keep_rewritten),
  // and, with the opposite change's rule `undo`, each the change leaves that the opposite rewrites.
  Status follow_rows_elsewhere(int index, const RefRule& rule, bool* touched = nullptr,
                               std::vector<RowFeatures::Item>* kept = nullptr, const RefRule* undo = nullptr) {
    const std::string changed = package.sheet(index).node.attribute("name").value();
    for (int i = 0; i < package.sheet_count(); ++i) {
      const SheetInfo& other = package.sheet(i);
      if (i == index || !other.worksheet || !package.may_hold_formulas(other, PartAccess::kCellFormulas)) continue;
      pugi::xml_node sheet_data;
      Status s = package.sheet_xml(i, sheet_data, false);
      if (!s) return s;
      if (!sheet_data) continue;
      if (rewrite_sheet_formulas(i, sheet_data, changed, rule, [](int) { return false; }, kept, undo) && touched)
        *touched = true;
    }
    if (pugi::xml_node names = child(package.workbook_xml()->doc.document_element(), "definedNames")) {
      int position = -1;
      for (pugi::xml_node n = names.first_child(); n; n = n.next_sibling()) {
        if (!is(n, "definedName")) continue;
        ++position;
        const std::string text = node_text(n);
        const RefScope scope{false, {}, changed};
        const std::string now = rewrite_refs(text, scope, rule);
        if (now == text && !(kept && undo && rewrite_refs(text, scope, *undo) != text)) continue;
        if (now == text) {  // left by the change, rewritten by its opposite: kept as it stands
          RowFeatures::Item item;
          item.container = kRewrittenName, item.stored = item.after = serialise_node(n);
          item.position = position;
          kept->push_back(std::move(item));
          continue;
        }
        if (touched) *touched = true;
        std::string before = kept ? serialise_node(n) : std::string();
        set_formula_text(n, now);
        if (kept) {
          RowFeatures::Item item;
          item.container = kRewrittenName, item.stored = std::move(before), item.after = serialise_node(n);
          item.position = position;
          kept->push_back(std::move(item));
        }
        package.mark(package.workbook_xml());
        package.recalc_on_load();
      }
    }
    return {};
  }

  // The cells of the other sheets and the defined names a change rewrote (follow_rows_elsewhere
  // with `kept`), each kept as stored before and as the change left it: the opposite change gives
  // back a reference the rule moved, but not one it turned to #REF!, a range whose edge row went
  // or a shared formula it wrote out cell by cell. Undo finds each that still stands as the change
  // left it before the opposite change runs (find_rewritten), and puts it back as stored once that
  // change has run (restore_rewritten); one another hand changed since is left as it stands.
  static constexpr const char* kRewrittenCell = "#rewritten/c";
  static constexpr const char* kRewrittenName = "#rewritten/definedName";
  static bool rewritten(const RowFeatures::Item& item) {
    return item.container == kRewrittenCell || item.container == kRewrittenName;
  }
  struct Rewritten {
    XmlPart* part;
    pugi::xml_node node;
    const std::string* stored;
  };
  Status find_rewritten(const std::vector<RowFeatures::Item>& items, std::vector<Rewritten>& out) {
    out.clear();
    std::map<int, std::map<int, pugi::xml_node>> rows_of;  // by sheet, by row number
    for (const RowFeatures::Item& item : items) {
      if (item.container == kRewrittenName) {
        pugi::xml_node names = child(package.workbook_xml()->doc.document_element(), "definedNames");
        pugi::xml_node found;
        for (pugi::xml_node n = names ? names.first_child() : pugi::xml_node(); n && !found; n = n.next_sibling())
          if (is(n, "definedName") && serialise_node(n) == item.after) found = n;
        if (found) out.push_back({package.workbook_xml(), found, &item.stored});
        continue;
      }
      if (item.container != kRewrittenCell) continue;
      int index = -1;
      for (int i = 0; i < package.sheet_count() && index < 0; ++i)
        if (package.sheet(i).worksheet && package.sheet(i).part == item.part) index = i;
      if (index < 0) continue;
      pugi::xml_document after;
      if (!parse_xml(item.after, after, item.part) || !after.document_element()) continue;
      const std::string ref = after.document_element().attribute("r").value();
      std::size_t digits = ref.find_first_of("0123456789");
      if (ref.empty() || digits == std::string::npos) continue;
      auto rows = rows_of.find(index);
      if (rows == rows_of.end()) {
        pugi::xml_node sheet_data;
        if (Status s = package.sheet_xml(index, sheet_data, false); !s) return s;
        rows = rows_of.emplace(index, std::map<int, pugi::xml_node>()).first;
        for (pugi::xml_node r = sheet_data ? sheet_data.first_child() : pugi::xml_node(); r; r = r.next_sibling())
          if (is(r, "row")) rows->second.emplace(row_number(r), r);
      }
      auto row = rows->second.find(std::atoi(ref.c_str() + digits));
      if (row == rows->second.end()) continue;
      for (pugi::xml_node c = row->second.first_child(); c; c = c.next_sibling())
        if (is(c, "c") && ref == c.attribute("r").value()) {
          if (serialise_node(c) == item.after) out.push_back({package.sheet(index).xml.get(), c, &item.stored});
          break;
        }
    }
    return {};
  }
  void restore_rewritten(const std::vector<Rewritten>& found) {
    for (const Rewritten& r : found) {
      pugi::xml_document stored;
      if (!parse_xml(*r.stored, stored, "") || !stored.document_element()) continue;
      r.node.parent().insert_copy_before(stored.document_element(), r.node);
      r.node.parent().remove_child(r.node);
      package.mark(r.part);
    }
  }

  // The parts a sheet's relationships name, by the last word of their type ("table", "comments",
  // "vmlDrawing", "drawing"), with the relationship that names each.
  struct SheetPart {
    std::string part, kind;
    pugi::xml_node relationship;
  };
  Status sheet_parts(int index, std::vector<SheetPart>& out, XmlPart*& rels) {
    out.clear();
    const SheetInfo& info = package.sheet(index);
    rels = nullptr;
    Status s = package.load_part(rels_part_of(info.part), rels, false);
    if (!s || !rels) return s;
    for (const auto& r : relationships(rels)) {
      if (r.external) continue;
      auto target = resolve_target(info.part, r.target);
      if (!target || !package.part_exists(*target)) continue;
      out.push_back({*target, r.type.substr(r.type.rfind('/') + 1), r.node});
    }
    return {};
  }

  // The parts outside sheet `index`'s cells and its own features whose formulas may name its rows:
  // charts wherever they stand, pivot caches, the other worksheets (for their
  // validations, conditional formats and sparklines) and their tables, and every worksheet's
  // drawings and form controls (for their links). `visit(kind, part name, part, the sheet it
  // stands on)`; a part that does not parse is left out.
  template <typename Visit>
  Status each_outside_part(int index, Visit visit) {
    XmlPart* ct = nullptr;
    Status s = package.content_types(ct);
    if (!s) return s;
    const auto packaged = packaged_outside_parts(ct->doc.document_element());
    for (const auto& [name, chart] : packaged) {
      XmlPart* part = nullptr;
      if (!package.load_part(name, part, false) || !part) continue;
      visit(chart ? OutsidePart::Chart : OutsidePart::PivotCache, name, part, std::string());
    }
    for (int i = 0; i < package.sheet_count(); ++i) {
      SheetInfo& each = package.sheet(i);
      if (!each.worksheet) continue;
      const bool other = i != index;
      const std::string name = each.node.attribute("name").value();
      if (other && package.may_hold_formulas(each, PartAccess::kRuleFormulas)) {
        pugi::xml_node sheet_data;
        s = package.sheet_xml(i, sheet_data, false);
        if (!s) return s;
        if (each.xml) visit(OutsidePart::OtherSheet, each.part, each.xml.get(), name);
      }
      std::vector<SheetPart> parts;
      XmlPart* rels = nullptr;
      s = sheet_parts(i, parts, rels);
      if (!s) return s;
      for (const SheetPart& p : parts) {
        const bool table = p.kind == "table" && other;
        if (!table && p.kind != "drawing" && p.kind != "vmlDrawing" && p.kind != "ctrlProp") continue;
        XmlPart* part = nullptr;
        if (package.load_part(p.part, part, false) && part)
          visit(table ? OutsidePart::OtherTable : OutsidePart::Links, p.part, part, name);
      }
    }
    return {};
  }

  // The formulas outside sheet `index`'s cells and its own parts that name its rows follow a
  // change of them (see row_change.hpp).
  Status follow_parts_elsewhere(int index, const RowChange& change) {
    const std::string changed = package.sheet(index).node.attribute("name").value();
    return each_outside_part(index, [&](OutsidePart kind, const std::string&, XmlPart* part, const std::string& sheet) {
      pugi::xml_node root = part->doc.document_element();
      const bool followed = kind == OutsidePart::PivotCache   ? follow_in_pivot_cache(root, changed, change)
                            : kind == OutsidePart::Chart      ? follow_in_chart(root, changed, change)
                            : kind == OutsidePart::OtherSheet ? follow_in_other_sheet(root, sheet, changed, change)
                            : kind == OutsidePart::OtherTable ? follow_in_other_table(root, sheet, changed, change)
                                                              : follow_links(root, sheet, changed, change);
      if (followed) package.mark(part);
    });
  }

  // The formulas outside the sheet that the opposite of `change` would not give back (a series
  // whose cell goes, a range whose edge row goes, a link to a cell that goes), as they stand
  // before it.
  Status take_outside_features(int index, const RowChange& change, std::vector<RowFeatures::Item>& out) {
    const std::string changed = package.sheet(index).node.attribute("name").value();
    return each_outside_part(
        index, [&](OutsidePart kind, const std::string& name, XmlPart* part, const std::string& sheet) {
          for (auto& [stored, after] : round_trip_outside(kind, part->doc.document_element(), sheet, changed, change)) {
            RowFeatures::Item item;
            item.part = name, item.container = outside_container(kind), item.stored = std::move(stored);
            item.after = std::move(after);
            out.push_back(std::move(item));
          }
        });
  }

  // What must stay whole through a change of the sheet's rows: its array formulas and tables.
  Status whole_ranges(int index, WholeRanges& whole) {
    pugi::xml_node sheet_data;
    Status s = package.sheet_xml(index, sheet_data, true);
    if (!s) return s;
    collect_arrays(sheet_data, whole);
    collect_merges(sheet_data.parent(), whole);
    std::vector<SheetPart> parts;
    XmlPart* rels = nullptr;
    s = sheet_parts(index, parts, rels);
    if (!s) return s;
    for (const SheetPart& p : parts) {
      if (p.kind != "table") continue;
      XmlPart* table = nullptr;
      s = package.load_part(p.part, table, false);
      if (!s) return s;
      if (table) collect_table(table->doc.document_element(), whole);
    }
    return {};
  }

  Status refuse_cuts(int index, const std::vector<RowChange>& changes) {
    WholeRanges whole;
    Status s = whole_ranges(index, whole);
    if (!s) return s;
    if (auto why = refusal(std::move(whole), changes)) return Status::failure(ErrorCode::InvalidArgument, *why);
    return {};
  }

  // Whether a drawing of the sheet holds a picture or chart that keeps its place on the page or its height.
  bool holds_fixed_pictures(int index) {
    std::vector<SheetPart> parts;
    XmlPart* rels = nullptr;
    if (!sheet_parts(index, parts, rels)) return false;
    for (const SheetPart& p : parts) {
      XmlPart* part = nullptr;
      if (p.kind == "drawing" && package.load_part(p.part, part, false) && part &&
          (holds_fixed_anchor(part->doc.document_element()) || holds_unsized_anchor(part->doc.document_element())))
        return true;
    }
    return false;
  }

  // The sheet's row-anchored features follow a change of its rows (see row_change.hpp): what the
  // worksheet part lists, its tables, notes and drawings. Its cells are not touched. A table whose
  // rows all go is removed with its part. With `heights` (the rows' before the change, which moved
  // their elements), the fixed pictures are placed anew under the heights the rows have now.
  Status follow_sheet_features(int index, const RowChange& change, const RowHeights* heights) {
    SheetInfo& info = package.sheet(index);
    pugi::xml_node sheet_data;
    Status s = package.sheet_xml(index, sheet_data, true);
    if (!s) return s;
    pugi::xml_node root = info.xml->doc.document_element();
    const std::string name = info.node.attribute("name").value();
    if (follow_in_worksheet(root, name, change)) package.mark(info.xml.get());
    std::vector<SheetPart> parts;
    XmlPart* rels = nullptr;
    s = sheet_parts(index, parts, rels);
    if (!s) return s;
    std::set<std::string> gone_ids;
    std::vector<std::string> gone_parts;
    for (const SheetPart& p : parts) {
      if (!names_rows(p.kind)) continue;
      XmlPart* part = nullptr;
      // A part that does not parse (a drawing in a dialect of its own) stays as it is.
      if (!package.load_part(p.part, part, false) || !part) continue;
      pugi::xml_node top = part->doc.document_element();
      bool changed = false;
      if (p.kind == "table") {
        const Fate fate = follow_in_table(top, name, change);
        if (fate == Fate::Gone) {
          gone_ids.insert(p.relationship.attribute("Id").value());
          gone_parts.push_back(p.part);
          continue;
        }
        changed = fate == Fate::Changed;
      } else if (p.kind == "pivotTable") {
        changed = follow_in_pivot_table(top, change);
      } else if (p.kind == "comments") {
        changed = follow_in_comments(top, change);
      } else if (p.kind == "vmlDrawing") {
        changed = follow_in_vml(top, change);
      } else {
        const auto unsized = heights ? unsized_heights(top, *heights) : std::vector<std::optional<long long>>();
        changed = follow_in_drawing(top, change);
        if (heights) {
          const RowHeights now = RowHeights::of(root);
          changed = place_fixed_anchors(top, *heights, now) || changed;
          changed = keep_unsized_heights(top, unsized, now) || changed;
        }
      }
      if (changed) package.mark(part);
    }
    if (gone_ids.empty()) return {};
    for (const SheetPart& p : parts)
      if (gone_ids.count(p.relationship.attribute("Id").value())) p.relationship.parent().remove_child(p.relationship);
    package.mark(rels);
    package.remove_part_tree(gone_parts, true);
    if (pugi::xml_node list = child(root, "tableParts")) {
      for (pugi::xml_node t = list.first_child(); t;) {
        pugi::xml_node next = t.next_sibling();
        if (is(t, "tablePart") && gone_ids.count(prefixed_attribute(t, "id").value())) list.remove_child(t);
        t = next;
      }
      int left = 0;
      for (pugi::xml_node t = list.first_child(); t; t = t.next_sibling()) left += is(t, "tablePart") ? 1 : 0;
      if (left == 0)
        root.remove_child(list);
      else if (pugi::xml_attribute n = list.attribute("count"))
        n.set_value(std::to_string(left).c_str());
    }
    package.mark(info.xml.get());
    return {};
  }

  static int element_count(pugi::xml_node list) {
    int n = 0;
    for (pugi::xml_node e = list.first_child(); e; e = e.next_sibling()) n += e.type() == pugi::node_element ? 1 : 0;
    return n;
  }

  // The place of an element among those of its local name in its list, from 0.
  static int position_among_namesakes(pugi::xml_node e) {
    int n = 0;
    const std::string_view name = local_name(e.name());
    for (pugi::xml_node p = e.previous_sibling(); p; p = p.previous_sibling())
      n += p.type() == pugi::node_element && local_name(p.name()) == name ? 1 : 0;
    return n;
  }

  // The element of local name `name` at `position` among its namesakes in `list`; null when the
  // list holds fewer (or no position is known).
  static pugi::xml_node namesake_at(pugi::xml_node list, std::string_view name, int position) {
    if (position < 0) return {};
    for (pugi::xml_node n = list.first_child(); n; n = n.next_sibling())
      if (n.type() == pugi::node_element && local_name(n.name()) == name && position-- == 0) return n;
    return {};
  }

  // Whether a worksheet's list or extension kept whole (see take_features) stands in `list` again:
  // a sheet holds one list of each kind, and one extension of each uri.
  static bool stands_again(pugi::xml_node list, pugi::xml_node element, std::string_view container) {
    const std::string_view name = local_name(element.name());
    for (pugi::xml_node n = list.first_child(); n; n = n.next_sibling()) {
      if (n.type() != pugi::node_element || local_name(n.name()) != name) continue;
      if (container == "extLst") {
        if (std::string_view(n.attribute("uri").value()) == element.attribute("uri").value()) return true;
      } else if (container.empty()) {
        for (const auto& [list_name, _] : worksheet_feature_lists())
          if (list_name == name) return true;
      }
    }
    return false;
  }

  // The lists of a worksheet part whose elements name rows, with their elements ("" for the
  // elements standing right under the root).
  static const std::vector<std::pair<std::string_view, std::string_view>>& worksheet_feature_lists() {
    static const std::vector<std::pair<std::string_view, std::string_view>> lists = {
        {"mergeCells", "mergeCell"},
        {"dataValidations", "dataValidation"},
        {"hyperlinks", "hyperlink"},
        {"protectedRanges", "protectedRange"},
        {"ignoredErrors", "ignoredError"},
        {"rowBreaks", "brk"},
        {"", "conditionalFormatting"},
        {"", "autoFilter"},
        {"", "sortState"}};
    return lists;
  }

  // The sheet's features that the opposite of `change` would not give back (see RowFeatures),
  // as they stand before it.
  Status take_features(int index, const RowChange& change, const RowHeights* heights,
                       std::vector<RowFeatures::Item>& out) {
    SheetInfo& info = package.sheet(index);
    pugi::xml_node sheet_data;
    Status s = package.sheet_xml(index, sheet_data, true);
    if (!s) return s;
    const std::string name = info.node.attribute("name").value();
    // The formulas outside the sheet come first, and so go back first: a linked shape is then
    // again as the round trip of its drawing's anchor left it, and its anchor can go back too.
    if (s = take_outside_features(index, change, out); !s) return s;
    // One pass over each list: the elements the round trip does not give back, as stored.
    auto take_children = [&](FeaturePart kind, const std::string& part, pugi::xml_node list, std::string_view container,
                             std::string_view element) {
      if (!list) return;
      const auto lost = round_trip(kind, list, element, name, change, kind == FeaturePart::Drawing ? heights : nullptr);
      if (lost.empty()) return;
      std::vector<pugi::xml_node> elements;
      if (kind == FeaturePart::Table || kind == FeaturePart::PivotTable) {
        elements.push_back(list);
      } else {
        for (pugi::xml_node e = list.first_child(); e; e = e.next_sibling())
          if (e.type() == pugi::node_element && (element.empty() || is(e, element))) elements.push_back(e);
      }
      // A worksheet's list that loses every element goes with them (an extension's list with its
      // extension): it is kept whole, with its own attributes, to come back as it was.
      if (kind == FeaturePart::Worksheet && list != info.xml->doc.document_element() &&
          lost.size() == elements.size() && element_count(list) == int(elements.size()) &&
          std::all_of(lost.begin(), lost.end(), [](const auto& l) { return l.second.empty(); })) {
        const bool extension = container.find('/') != std::string_view::npos;
        pugi::xml_node whole = extension ? list.parent() : list;
        if (!extension || element_count(whole) == 1) {
          RowFeatures::Item item;
          item.part = part, item.container = extension ? "extLst" : "", item.stored = serialise_node(whole);
          item.position = position_among_namesakes(whole);
          out.push_back(std::move(item));
          return;
        }
      }
      for (const auto& [at, after] : lost) {
        if (at >= elements.size()) continue;
        RowFeatures::Item item;
        item.part = part, item.container = container, item.stored = serialise_node(elements[at]), item.after = after;
        if (after.empty()) item.position = position_among_namesakes(elements[at]);
        out.push_back(std::move(item));
      }
    };
    pugi::xml_node root = info.xml->doc.document_element();
    for (const auto& [container, element] : worksheet_feature_lists()) {
      if (container.empty()) {
        take_children(FeaturePart::Worksheet, info.part, root, "", element);
      } else if (pugi::xml_node list = child(root, container)) {
        take_children(FeaturePart::Worksheet, info.part, list, container, element);
      }
    }
    // The validations, conditional formats and sparkline groups of the extension lists, list by
    // list: each element that holds a range list of the sheet's cells.
    for (pugi::xml_node ext = child(child(root, "extLst"), "ext"); ext; ext = ext.next_sibling()) {
      if (!is(ext, "ext")) continue;
      for (pugi::xml_node list = ext.first_child(); list; list = list.next_sibling()) {
        bool ranged = false;
        for (pugi::xml_node e = list.first_child(); e && !ranged; e = e.next_sibling())
          ranged = bool(e.find_node([](pugi::xml_node n) { return is(n, "sqref"); }));
        if (ranged)
          take_children(FeaturePart::Worksheet, info.part, list, "extLst/ext/" + std::string(local_name(list.name())),
                        "");
      }
    }
    std::vector<SheetPart> parts;
    XmlPart* rels = nullptr;
    s = sheet_parts(index, parts, rels);
    if (!s) return s;
    for (const SheetPart& p : parts) {
      XmlPart* part = nullptr;
      if (!names_rows(p.kind)) continue;
      if (!package.load_part(p.part, part, false) || !part) continue;
      pugi::xml_node top = part->doc.document_element();
      if (p.kind == "table") {
        const std::size_t before = out.size();
        take_children(FeaturePart::Table, p.part, top, ".", "");
        if (out.size() > before && out.back().after.empty()) keep_whole_part(p, out.back());
      } else if (p.kind == "pivotTable") {
        take_children(FeaturePart::PivotTable, p.part, top, ".", "");
      } else if (p.kind == "comments") {
        take_children(FeaturePart::Comments, p.part, child(top, "commentList"), "commentList", "comment");
      } else if (p.kind == "vmlDrawing") {
        take_children(FeaturePart::Vml, p.part, top, "", "shape");
      } else {
        take_children(FeaturePart::Drawing, p.part, top, "", "");
      }
    }
    if (change.kind == RowChange::Kind::Delete) take_row_looks(sheet_data, change, info.part, out);
    return {};
  }

  // The row elements' own attributes (height, hidden flag, outline level, row format) of the rows
  // a delete takes: the opposite insert brings back blank rows only, so each is kept, as stored
  // without its cells, to be set again on its row (see put_back_features). Those blank rows take
  // the height and format of the row above them (move_rows): below a row of its own look, the rows
  // the opposite insert makes go first (kInsertedRows, the first of them and their count).
  static void take_row_looks(pugi::xml_node sheet_data, const RowChange& change, const std::string& part,
                             std::vector<RowFeatures::Item>& out) {
    const long long last = (long long)change.first + change.count - 1;
    for (pugi::xml_node r = sheet_data.first_child(); r; r = r.next_sibling()) {
      if (!is(r, "row")) continue;
      const int n = row_number(r);
      if (n == change.first - 1 && inserts_like(r)) {
        pugi::xml_document copy;
        pugi::xml_node rows = copy.append_child(r.name());
        rows.append_attribute("r").set_value(change.first);
        rows.append_attribute("count").set_value(change.count);
        RowFeatures::Item item;
        item.part = part, item.container = kInsertedRows, item.stored = serialise_node(rows);
        out.push_back(std::move(item));
      }
      if (n < change.first || n > last) continue;
      bool look = false;
      for (pugi::xml_attribute a = r.first_attribute(); a && !look; a = a.next_attribute())
        look = std::string_view(a.name()) != "r" && std::string_view(a.name()) != "spans";
      if (!look) continue;
      pugi::xml_document copy;
      pugi::xml_node row = copy.append_child(r.name());
      for (pugi::xml_attribute a = r.first_attribute(); a; a = a.next_attribute())
        row.append_attribute(a.name()).set_value(a.value());
      RowFeatures::Item item;
      item.part = part, item.container = kRowLooks, item.stored = serialise_node(row);
      out.push_back(std::move(item));
    }
  }
  static constexpr const char* kRowLooks = "sheetData/row";
  static constexpr const char* kInsertedRows = "sheetData/row/inserted";

  // The content type an override gives a part; "" when none does.
  std::string override_type(const std::string& part) {
    XmlPart* ct = nullptr;
    if (!package.content_types(ct)) return {};
    const std::string name = ascii_lower("/" + part);
    for (pugi::xml_node o = ct->doc.document_element().first_child(); o; o = o.next_sibling())
      if (is(o, "Override") && ascii_lower(o.attribute("PartName").value()) == name)
        return o.attribute("ContentType").value();
    return {};
  }

  // A part the change removes whole (a table whose rows all go), kept with what makes it again:
  // its relationships' part and the parts those name, as the change removes them with it.
  void keep_whole_part(const SheetPart& p, RowFeatures::Item& item) {
    item.relationship_id = p.relationship.attribute("Id").value();
    item.relationship_type = p.relationship.attribute("Type").value();
    item.relationship_target = p.relationship.attribute("Target").value();
    auto keep = [&](const std::string& name, XmlPart* part) {
      item.parts.push_back({name, override_type(name), serialise_xml(part->doc)});
    };
    XmlPart* part = nullptr;
    if (!package.load_part(p.part, part, false) || !part) return;
    keep(p.part, part);
    XmlPart* rels = nullptr;
    const std::string rels_name = rels_part_of(p.part);
    if (!package.part_exists(rels_name) || !package.load_part(rels_name, rels, false) || !rels) return;
    keep(rels_name, rels);
    for (const auto& r : relationships(rels)) {
      XmlPart* named = nullptr;
      auto target = r.external ? std::nullopt : resolve_target(p.part, r.target);
      if (target && package.part_exists(*target) && package.load_part(*target, named, false) && named)
        keep(*target, named);
    }
  }

  // Makes a part kept by keep_whole_part again, named from the sheet as before (a table: also in
  // the sheet's <tableParts>); nothing when one of its names is taken meanwhile.
  void make_part_again(SheetInfo& info, const RowFeatures::Item& item) {
    for (const auto& p : item.parts)
      if (package.part_exists(p.name)) return;
    const std::string rels_name = rels_part_of(info.part);
    XmlPart* rels = nullptr;
    if (!package.load_part(rels_name, rels, false)) return;
    if (!rels)
      rels = package
                 .new_part(rels_name,
                           R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
                           "\n"
                           R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"/>)")
                 .get();
    for (const auto& p : item.parts) {
      package.new_part(p.name, p.xml);
      if (!p.content_type.empty()) package.add_override(p.name, p.content_type.c_str());
    }
    const std::string id =
        package.add_relationship(rels, item.relationship_type.c_str(), item.relationship_target, item.relationship_id);
    if (!item.relationship_type.ends_with("/table")) return;
    pugi::xml_node root = info.xml->doc.document_element();
    pugi::xml_node list = child(root, "tableParts");
    add_table_part(list ? list : insert_ordered(root, "tableParts", kWorksheetOrder), package.relationship_prefix(root),
                   id);
    package.mark(info.xml.get());
  }

  // Puts features taken by take_features back, each in place of what the opposite change left
  // of it (or, when that went, into its list): the row elements' own (`rows`), or all others.
  Status put_back_features(int index, const std::vector<RowFeatures::Item>& items, bool rows) {
    SheetInfo& info = package.sheet(index);
    pugi::xml_node sheet_data;
    Status s = package.sheet_xml(index, sheet_data, true);
    if (!s) return s;
    for (const RowFeatures::Item& item : items) {
      if (rewritten(item)) continue;  // see restore_rewritten
      const bool row_item = item.part == info.part && item.container.rfind(kRowLooks, 0) == 0;
      if (row_item != rows) continue;
      XmlPart* part = nullptr;
      const bool worksheet = item.part == info.part;
      if (worksheet) {
        part = info.xml.get();
      } else if (!package.load_part(item.part, part, false) || !part) {
        // The part the change removed whole comes back; any other went meanwhile, and the feature
        // has nothing to go into.
        if (item.container == "." && item.after.empty() && !item.parts.empty()) make_part_again(info, item);
        continue;
      }
      pugi::xml_document stored;
      if (!parse_xml(item.stored, stored, item.part) || !stored.document_element()) continue;
      pugi::xml_node element = stored.document_element();
      pugi::xml_node root = part->doc.document_element();
      if (worksheet && item.container == kInsertedRows) {  // the blank rows the opposite insert made go
        pugi::xml_node rows_now;
        if (s = package.ordered_sheet(index, rows_now); !s) return s;
        const long long first = element.attribute("r").as_llong(), count = element.attribute("count").as_llong();
        for (pugi::xml_node r = rows_now.first_child(); r;) {
          pugi::xml_node next = r.next_sibling();
          const long long n = is(r, "row") ? row_number(r) : 0;
          if (n >= first && n < first + count && !child(r, "c")) {
            rows_now.remove_child(r);
            package.mark(part);
          }
          r = next;
        }
        info.drop_row_index();
        continue;
      }
      if (worksheet && item.container == kRowLooks) {  // a deleted row's own attributes, on its row again
        pugi::xml_node rows;
        if (s = package.ordered_sheet(index, rows); !s) return s;
        pugi::xml_node row = package.row_at(info, rows, int(element.attribute("r").as_int()), true);
        if (!row) continue;
        for (pugi::xml_attribute a = element.first_attribute(); a; a = a.next_attribute()) {
          if (std::string_view(a.name()) == "r") continue;
          pugi::xml_attribute now = row.attribute(a.name());
          (now ? now : row.append_attribute(a.name())).set_value(a.value());
        }
        package.mark(part);
        continue;
      }
      if (item.container.rfind("//", 0) == 0) {  // a formula of a part outside the sheet
        for (OutsidePart kind : {OutsidePart::Chart, OutsidePart::OtherSheet, OutsidePart::OtherTable,
                                 OutsidePart::Links, OutsidePart::PivotCache})
          if (item.container == outside_container(kind) && put_back_outside(kind, root, element, item.after))
            package.mark(part);
        continue;
      }
      if (item.container == ".") {  // the part's root itself (a table)
        if (serialise_node(root) != item.after) continue;
        while (root.first_attribute()) root.remove_attribute(root.first_attribute());
        while (root.first_child()) root.remove_child(root.first_child());
        for (pugi::xml_attribute a = element.first_attribute(); a; a = a.next_attribute())
          root.append_attribute(a.name()).set_value(a.value());
        for (pugi::xml_node c = element.first_child(); c; c = c.next_sibling()) root.append_copy(c);
        package.mark(part);
        continue;
      }
      pugi::xml_node list = list_at(root, item.container);
      const bool deep = item.container.find('/') != std::string::npos;
      pugi::xml_node now;
      if (!item.after.empty() && list)
        for (pugi::xml_node n = list.first_child(); n && !now; n = n.next_sibling())
          if (n.type() == pugi::node_element && serialise_node(n) == item.after) now = n;
      if (now) {
        list.insert_copy_before(element, now);
        list.remove_child(now);
      } else if (item.after.empty() && (list || !deep)) {
        if (!list)
          list = worksheet ? insert_ordered(root, item.container, kWorksheetOrder)
                           : root.append_child((prefix_of(root) + item.container).c_str());
        const std::string_view name = local_name(element.name());
        pugi::xml_node last_namesake;
        for (pugi::xml_node n = list.first_child(); n; n = n.next_sibling())
          if (n.type() == pugi::node_element && local_name(n.name()) == name) last_namesake = n;
        if (worksheet && stands_again(list, element, item.container)) continue;  // made again meanwhile
        if (pugi::xml_node at = namesake_at(list, name, item.position)) {
          list.insert_copy_before(element, at);  // at its place among its namesakes, as stored
        } else if (last_namesake) {
          list.insert_copy_after(element, last_namesake);
        } else if (worksheet && item.container.empty()) {
          // a feature of the worksheet's own: at its place in the schema's order
          pugi::xml_node at = insert_ordered(root, local_name(element.name()), kWorksheetOrder);
          root.insert_copy_before(element, at);
          root.remove_child(at);
        } else {
          list.append_copy(element);
        }
      } else {
        continue;  // changed meanwhile by another hand: left as it stands
      }
      recount(list);
      package.mark(part);
    }
    return {};
  }

  // Changes of sheet `index`'s rows, in order (see Workbook::apply_row_changes); with `cells` its
  // cells move too (a shared formula over cells that move is first written out into each cell's
  // own formula, while every cell is still where its first cell counts from), else they are left.
  Status change_rows_of(int index, const std::vector<RowChange>& changes, bool cells, bool* elsewhere,
                        RowFeatures* taken, const RowFeatures* put_back) {
    for (const RowChange& change : changes)
      if (!valid_change(change)) return Status::failure(ErrorCode::InvalidArgument, "잘못된 행 범위");
    pugi::xml_node read_data;
    Status s = package.sheet_xml(index, read_data, false);
    if (!s) return s;
    if (s = package.check_one_reading(index, read_data); !s) return s;
    if (s = refuse_cuts(index, changes); !s) return s;
    SheetInfo& info = package.sheet(index);
    const std::string name = info.node.attribute("name").value();
    for (std::size_t i = 0; i < changes.size(); ++i) {
      const RowChange& change = changes[i];
      const bool reorder = change.kind == RowChange::Kind::Reorder;
      // The rows' heights before a change that moves their elements, for the fixed pictures.
      std::optional<RowHeights> heights;
      if (cells && holds_fixed_pictures(index)) {
        pugi::xml_node sheet_data;
        if (s = package.ordered_sheet(index, sheet_data); !s) return s;
        heights = RowHeights::of(info.xml->doc.document_element());
      }
      static const std::vector<RowFeatures::Item> kNothing;
      const std::vector<RowFeatures::Item>& back =
          put_back && i < put_back->changes.size() ? put_back->changes[i] : kNothing;
      if (taken) {
        taken->changes.emplace_back();
        if (s = take_features(index, change, heights ? &*heights : nullptr, taken->changes.back()); !s) return s;
      }
      // A reorder leaves every reference from elsewhere into its rows as it is; a move carries
      // them with the cells.
      if (!reorder) {
        std::vector<Rewritten> restore;
        if (s = find_rewritten(back, restore); !s) return s;
        const RefRule undo = rule_of(opposite(change));
        if (s = follow_rows_elsewhere(index, rule_of(change), elsewhere, taken ? &taken->changes.back() : nullptr,
                                      &undo);
            !s)
          return s;
        restore_rewritten(restore);
        if (s = follow_parts_elsewhere(index, change); !s) return s;
      }
      if (cells) {
        pugi::xml_node sheet_data;
        if (s = package.ordered_sheet(index, sheet_data); !s) return s;
        info.drop_row_index();
        rewrite_sheet_formulas(index, sheet_data, name, rule_of(change),
                               [&](int row) { return change.reorders() ? change.row_after(row) != row : row >= change.first; });
        if (move_rows(sheet_data, name, change)) package.recalc_on_load();
        follow_array_ranges(sheet_data, change);
        package.mark(info.xml.get());
        package.drop_calc_chain();
      }
      // The rows' own looks come back first, so that the pictures are placed under their heights.
      if (s = put_back_features(index, back, true); !s) return s;
      if (s = follow_sheet_features(index, change, heights ? &*heights : nullptr); !s) return s;
      if (s = put_back_features(index, back, false); !s) return s;
    }
    return {};
  }
};

}  // namespace

Status change_sheet_rows(PartAccess& package, int index, const std::vector<RowChange>& changes, bool cells,
                         bool* elsewhere, RowFeatures* taken, const RowFeatures* put_back) {
  return RowWalk{package}.change_rows_of(index, changes, cells, elsewhere, taken, put_back);
}

}  // namespace kestrin::xlsx::detail
