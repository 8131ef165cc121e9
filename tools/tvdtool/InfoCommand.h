#pragma once
// "tvdtool info FILE": opens a document and prints what it holds as one JSON object.

#include <ostream>
#include <string>

class PMdoc;

namespace tvdtool {

// The generation of a document file: 2 text, 3 binary sub-versions 4 and 5, 4 binary
// sub-version 6; 0 when no reader ran (the file could not be opened or its first line or
// sub-version read, or the sub-version is unknown).
struct OpenResult {
  int result = 1;      // the reader's result: 0 read, 1 failed, 3 refused with a message
  int generation = 0;
  int subVersion = 0;  // binary generations only
  int minorVersion = 0;
  std::string failure;  // result 1: why, in a developer's words
};

// Reads the file at `path` into `doc` (a new document with an empty model) through
// OpenTvdFile, which picks the reader of its generation.
OpenResult OpenDocument(const std::wstring& path, PMdoc& doc);

// The JSON description of `doc` after `opened`; counts only for a document that was read.
std::string DocumentInfoJson(const std::wstring& path, const OpenResult& opened, const PMdoc& doc);

// What a command says on standard error about a document it could not read: the message the
// viewer shows for it (result 1; a refusal's own message has been shown already), with the
// reason. Empty for a document that was read or refused.
std::string ReadFailureLine(const char* command, const std::wstring& path, const OpenResult& opened);

// Runs the sub-command: the JSON on `out`, why a document could not be read on `err`. Returns
// the process exit status (0 read, 1 not read).
int RunInfo(const std::wstring& path, std::ostream& out, std::ostream& err);

}  // namespace tvdtool
