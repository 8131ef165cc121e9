#pragma once
// The face names of the installed fonts, collected once when the main window is created; the
// text tools offer them and the missing-font replacement compares text fonts with them exactly.
#include <string>
#include <vector>

extern std::vector<std::wstring> g_fontNames;
