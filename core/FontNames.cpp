#include "core/FontNames.h"

std::vector<std::wstring> g_fontNames;
