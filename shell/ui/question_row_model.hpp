#pragma once
// The item model of question rows behind the main table: whole sheet rows (every cell with its
// kind, see shell/core/whole_rows.hpp), shown five columns wide (지문번호, 지문, 문제, 정답, 해설).
//
// Roles: DisplayRole is the shown text (one line, at most 400 characters), Qt::UserRole the whole
// text of the cell, BackgroundRole the row stripe. Rows move with moveRows (the drag), and are
// replaced together with reset_rows (every other table change, undo included).
#include <QAbstractTableModel>

#include "shell/core/whole_rows.hpp"

namespace kestrin {

class QuestionRowModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  static constexpr int kColumns = 5;
  explicit QuestionRowModel(QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool moveRows(const QModelIndex& source_parent, int source_row, int count, const QModelIndex& destination_parent,
                int destination_child) override;

  const WholeRows& rows() const { return rows_; }
  const WholeRow& row(int r) const { return rows_[static_cast<size_t>(r)]; }
  void reset_rows(WholeRows rows);
  // The same, handing back the rows it held (for a caller that frees them elsewhere).
  WholeRows swap_rows(WholeRows rows);
  // The same rows as the file now stores them, after a save: each cell's stored form stands for
  // the file as it was read, so a save that moved rows makes the rows held before it stale. Only
  // rows of the same values are taken (nothing shown changes, so no reset); false otherwise.
  bool adopt_stored(WholeRows rows);
  // Row `r` (an existing row) as the file now holds it, after a write of that row alone.
  void set_row(int r, WholeRow row);
  // The rows as the file now holds them after a write of these cells alone (set_cells of
  // shell/core/whole_rows.hpp): the rows they fall in are shown anew, nothing else changes.
  void set_cells(std::vector<xlsx::CellWrite> cells);
  // The sheet the rows stand in. A move of rows (moveRows) is a cut and insert of them: every
  // formula of the rows follows the cells it names (xlsx::RowChange::moved).
  void set_sheet(std::string sheet);
  // The moves made since the last reset_rows, in order.
  const std::vector<xlsx::RowChange>& moves() const { return moves_; }

 private:
  WholeRows rows_;
  std::string sheet_;
  std::vector<xlsx::RowChange> moves_;  // since the last reset
};

}  // namespace kestrin
