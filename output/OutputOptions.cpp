/*
 * Defines the lines-off print flag, false at start.
 */
#include "output/OutputOptions.h"

bool g_noPrintLines = false;
