#include "core/ColorTable.h"

// Constant-initialised, so it holds the defaults before any code of the program runs.
constinit COLORREF g_colorTable[kColorCount] = {
    kDefaultColorTable[0], kDefaultColorTable[1], kDefaultColorTable[2], kDefaultColorTable[3],
    kDefaultColorTable[4], kDefaultColorTable[5], kDefaultColorTable[6], kDefaultColorTable[7],
    kDefaultColorTable[8], kDefaultColorTable[9], kDefaultColorTable[10],
};
