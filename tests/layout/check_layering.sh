#!/usr/bin/env bash
# The dependency rules of the source tree, checked on every test run:
#  - the shell includes no other subsystem;
#  - no engine (a subsystem folder outside ui/, or platform/) includes a widget header;
#  - a window library includes no other subsystem's windows;
#  - the engines include only the subsystems below them;
#  - the link lines of each folder's CMakeLists.txt say the same: the shell links no other
#    subsystem, export and intake link no subsystem but the shell, generation links none above it.
set -uo pipefail
root="${1:?source folder}"
cd "$root"
fail=0
report() { echo "layering: $1"; fail=1; }

check_none() {  # check_none DESCRIPTION GREP-PATTERN PATHS...
  local what="$1" pattern="$2"; shift 2
  [ $# -gt 0 ] || return 0
  local hits
  hits=$(grep -rnE --include='*.cpp' --include='*.hpp' --include='*.h' "$pattern" "$@" 2>/dev/null)
  if [ -n "$hits" ]; then report "$what"; echo "$hits" | head -20; fi
}

subsystems="shell generation editor export options intake"
check_none "shell/ includes another subsystem" '#include "(generation|editor|export|options|intake)/' shell
widgets='#include <(QtWidgets/|QWidget|QDialog|QMainWindow|QPushButton|QLabel|QLineEdit|QTextEdit|QPlainTextEdit|QTreeView|QTreeWidget|QTableView|QTableWidget|QListWidget|QComboBox|QCheckBox|QRadioButton|QMessageBox|QFileDialog|QApplication|QMenu|QScrollArea|QTabWidget|QLayout|QHBoxLayout|QVBoxLayout|QGridLayout|QProgressBar|QSpinBox|QGraphics)'
check_none "platform/ includes a widget header" "$widgets" platform
for s in generation editor export options intake; do
  [ -d "$s" ] || continue
  engine_dirs=$(find "$s" -mindepth 1 -maxdepth 1 -type d ! -name ui)
  engine_files=$(find "$s" -maxdepth 1 -type f \( -name '*.cpp' -o -name '*.hpp' \))
  [ -n "$engine_dirs$engine_files" ] || continue
  check_none "$s engine includes a widget header" "$widgets" $engine_dirs $engine_files
  check_none "$s engine includes windows" '#include "[a-z]+/ui/' $engine_dirs $engine_files
done
check_none "shell/core includes a widget header" "$widgets" shell/core
check_none "shell/core includes shell/ui" '#include "shell/ui/' shell/core
for s in generation editor export options intake; do
  [ -d "$s/ui" ] || continue
  others=$(echo $subsystems | tr ' ' '\n' | grep -vx "$s" | grep -vx shell | paste -sd'|')
  check_none "$s/ui includes another subsystem's windows" "#include \"($others)/ui/" "$s/ui"
done
# Engines only include what is below them.
check_none "generation includes a subsystem above it" '#include "(editor|export|options|intake)/' generation
check_none "export includes generation or a sibling" '#include "(generation|editor|options|intake)/' export
check_none "intake includes generation or a sibling" '#include "(generation|editor|export|options)/' intake
check_none "editor includes a sibling" '#include "(export|options|intake)/' editor
check_none "options includes a sibling" '#include "(editor|export|intake)/' options
# The libraries each folder's CMakeLists.txt links: the same direction.
check_links() {  # check_links FOLDER PATTERN: FOLDER's CMakeLists.txt names no library PATTERN matches
  local hits
  [ -f "$1/CMakeLists.txt" ] || return 0
  hits=$(grep -nE "$2" "$1/CMakeLists.txt")
  if [ -n "$hits" ]; then report "$1 links a subsystem it may not depend on"; echo "$hits"; fi
}
check_links shell 'kestrin_(generation|editor|export|options|intake)'
check_links generation 'kestrin_(editor|export|options|intake)'
check_links export 'kestrin_(generation|editor|options|intake)'
check_links intake 'kestrin_(generation|editor|export|options)'
if [ $fail -eq 0 ]; then echo "layering: every rule holds"; fi
exit $fail
