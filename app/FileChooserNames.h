#pragma once
// What the toolkit's file dialog leaves out on GTK: file names that are not UTF-8 (a Shift-JIS
// name unpacked from a Windows archive). Its filters match the name GTK shows, which for such a
// file is "name (invalid encoding)", so the file is not listed; the path it gives for such a
// file is empty; and it cannot open in a folder of such a name. These reach the dialog's GTK
// file chooser by the bytes of the names.

#include <string>
#include <string_view>

class wxFileDialog;

// Adds to each filter of the dialog (made with the wxWidgets wildcard `wildcard`) a rule that
// matches a file's own bytes against the filter's patterns.
void ListFileNamesByBytes(wxFileDialog& dialog, const std::wstring& wildcard);
// Opens the dialog in `folder` when its name is not UTF-8 (the toolkit takes the others).
void OpenDialogInFolder(wxFileDialog& dialog, const std::wstring& folder);
// The chosen file's path with its bytes (platform/FileNames.h).
std::wstring ChosenFilePath(wxFileDialog& dialog);

// Whether a file name's bytes match one of the filter patterns ("*.tvd;*.TVD"): '*' any run of
// bytes, '?' one byte, other characters themselves in either ASCII letter case.
bool FilterPatternsMatch(std::string_view patterns, std::string_view name);
// Whether the dialog's filter `index` lists a file of these bytes in `folder`, asked as the GTK
// file chooser asks for a local file whose name is not UTF-8.
bool DialogFilterLists(wxFileDialog& dialog, int index, const std::string& folder, const std::string& name);
