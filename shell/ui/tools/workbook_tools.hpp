#pragma once
// The workbook tools of the 파일, 편집 and 정렬 menus, installed as the main frame's openers.
namespace kestrin {
class MainFrame;
void install_workbook_tools(MainFrame& frame);
}  // namespace kestrin
