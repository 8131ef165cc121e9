/*
 * Sends printf-style developer lines to a stream that can be swapped at run time (standard output
 * by default) and flushes each one so it appears at once.
 */
#include "platform/ConsoleLine.h"

#include <cstdarg>

namespace {
std::FILE* g_consoleStream = nullptr;  // null: standard output
}  // namespace

void ConsoleLine(const char* format, ...) {
  std::FILE* stream = g_consoleStream ? g_consoleStream : stdout;
  va_list args;
  va_start(args, format);
  std::vfprintf(stream, format, args);
  va_end(args);
  std::fflush(stream);
}

std::FILE* SetConsoleStream(std::FILE* stream) {
  // Reports stdout rather than null when no stream was set, so passing the result back restores
  // the same output.
  std::FILE* previous = g_consoleStream ? g_consoleStream : stdout;
  g_consoleStream = stream;
  return previous;
}
