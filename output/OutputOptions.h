#pragma once
// Output options of the print settings that last until the program ends and are never saved.

// Lines are neither drawn into page bitmaps nor as vectors (printing and the PDF export);
// texts are still drawn. False at start.
extern bool g_noPrintLines;
