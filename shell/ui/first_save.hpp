#pragma once
// The first save of a never-saved document and the steps that follow it, shared by every window
// that needs a workbook on disk before it can start (the question editor, Make Questions, ...).
#include <QString>

namespace kestrin {

class MainFrame;

// Shows the info box "Info" `info_text`, asks for a path (new_새파일저장묻기) and, when a workbook
// was made: NFC-normalises the path, logs the saved path, sets the path line, adds the path to the
// recent files and lets the drop-down list "대기열" alone. True when a workbook path is set
// afterwards; false when the user cancelled or the file could not be made.
bool first_save_with_sequence(MainFrame& frame, const QString& info_text);

}  // namespace kestrin
