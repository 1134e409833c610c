#pragma once
// The table's drag of its selection, let go over row `target` (from 0): what the window does when
// the teacher drags the selected rows there and drops them.
#include "shell/ui/drag_table.hpp"
#include "shell/ui/main_frame.hpp"

namespace kestrin::test {

inline void drop_selection_onto(MainFrame& frame, int target) {
  emit frame.treeview()->drag_started();
  frame.treeview()->move_selection_onto(target);
  emit frame.treeview()->rows_reordered();
}

}  // namespace kestrin::test
