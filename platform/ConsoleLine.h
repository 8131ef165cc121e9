#pragma once
// Lines the program writes for a developer watching its console, never shown to the user (a
// mesh pairing warning, an error code of the PDF library). They go to standard output, as the
// program has always written them, unless a tool points them elsewhere: the command-line tool
// keeps its standard output for what it prints itself.

#include <cstdio>

// Writes printf-style text to the console stream and flushes it.
void ConsoleLine(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Points the console lines at `stream` (standard output again when null); returns the stream
// they went to before.
std::FILE* SetConsoleStream(std::FILE* stream);
