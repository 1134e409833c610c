/*
 * Feeds a table view from a list of whole sheet rows and keeps a record of row moves beside it.
 * Reads go straight to rows_; a drag reorders them, corrects their formulas and adds to moves_,
 * while the other changes replace rows and empty that record. Changes a view must notice are
 * bracketed or followed by the matching model signal. Model rows count from 0, sheet rows from 1.
 */
#include "shell/ui/question_row_model.hpp"

#include <QBrush>
#include <QColor>
#include <algorithm>

#include "shell/core/sheet_rewrite.hpp"
#include "shell/ui/flat_row_moves.hpp"

namespace kestrin {
namespace {
const QColor kStripeEven(QStringLiteral("#F5F5F5"));
const QColor kStripeOdd(QStringLiteral("#FAFAFA"));
const char* const kHeadings[QuestionRowModel::kColumns] = {"지문번호", "지문", "문제", "정답", "해설"};
}  // namespace

QuestionRowModel::QuestionRowModel(QObject* parent) : QAbstractTableModel(parent) {}

int QuestionRowModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int QuestionRowModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumns; }

QVariant QuestionRowModel::data(const QModelIndex& index, int role) const {
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
  const WholeRow& row = rows_[static_cast<size_t>(index.row())];
  const size_t c = static_cast<size_t>(index.column());
  switch (role) {
    case Qt::DisplayRole: {
      // A stored row may be shorter than five cells; the missing ones read as empty text.
      if (c >= row.size()) return QString();
      // One line per row: line breaks show as spaces, the whole text stays in UserRole.
      QString shown = QString::fromStdString(row[c].text).left(400);
      shown.replace(QLatin1Char('\n'), QLatin1Char(' '));
      return shown;
    }
    case Qt::UserRole:
      return c < row.size() ? QString::fromStdString(row[c].text) : QString();
    case Qt::BackgroundRole:
      return QBrush(index.row() % 2 == 0 ? kStripeEven : kStripeOdd);
    default:
      return {};
  }
}

QVariant QuestionRowModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= kColumns) return {};
  return QString::fromUtf8(kHeadings[section]);
}

Qt::ItemFlags QuestionRowModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

bool QuestionRowModel::moveRows(const QModelIndex& source_parent, int source_row, int count,
                                const QModelIndex& destination_parent, int destination_child) {
  // The lambdas let the helper bracket the reordering with begin and end signals; a refused move
  // returns before formulas or moves_ are touched.
  if (!move_flat_rows(
          rows_, source_parent, source_row, count, destination_parent, destination_child,
          [this](int first, int last, int to) { return beginMoveRows({}, first, last, {}, to); },
          [this] { endMoveRows(); }))
    return false;
  // The rows' formulas follow the cells they name, as a cut and insert of the rows has them.
  const xlsx::RowChange change = xlsx::RowChange::moved(source_row + 1, count, destination_child + 1);
  xlsx::follow_row_changes(rows_, sheet_, {change});
  // Example: dragging row 0 to before row 3 records moved(1, 1, 4), and rows 0 to 2 are repainted
  // below.
  moves_.push_back(change);
  // The stripes follow positions, so every row between the two places changes its background.
  const int top = std::min(source_row, destination_child), bottom = std::max(source_row + count, destination_child) - 1;
  emit dataChanged(index(top, 0), index(bottom, kColumns - 1), {Qt::BackgroundRole});
  return true;
}

void QuestionRowModel::reset_rows(WholeRows rows) { swap_rows(std::move(rows)); }

WholeRows QuestionRowModel::swap_rows(WholeRows rows) {
  beginResetModel();
  // After the swap the parameter holds the old rows, which are then handed back.
  std::swap(rows_, rows);
  moves_.clear();
  endResetModel();
  return rows;
}

bool QuestionRowModel::adopt_stored(WholeRows rows) {
  // The comparison comes first because no signal is sent here: a differing value would leave the
  // view showing old text.
  if (!same_rows(rows, rows_)) return false;
  rows_ = std::move(rows);
  moves_.clear();
  return true;
}

void QuestionRowModel::set_row(int r, WholeRow row) {
  rows_[static_cast<size_t>(r)] = std::move(row);
  moves_.clear();
  emit dataChanged(index(r, 0), index(r, kColumns - 1));
}

void QuestionRowModel::set_cells(std::vector<xlsx::CellWrite> cells) {
  if (cells.empty()) return;
  // With 5 rows and writes to sheet rows 5 and 7, first is 4 and last is 6: rows 5 and 6 are
  // announced as inserted, and only row 4 as changed.
  int first = cells.front().row - 1, last = first;
  for (const xlsx::CellWrite& w : cells) first = std::min(first, w.row - 1), last = std::max(last, w.row - 1);
  const int count = static_cast<int>(rows_.size());
  if (last >= count) beginInsertRows({}, count, last);
  kestrin::set_cells(rows_, std::move(cells));
  moves_.clear();
  if (last >= count) endInsertRows();
  if (first < count) emit dataChanged(index(first, 0), index(std::min(last, count - 1), kColumns - 1));
}

void QuestionRowModel::set_sheet(std::string sheet) {
  sheet_ = std::move(sheet);
  moves_.clear();
}

}  // namespace kestrin
