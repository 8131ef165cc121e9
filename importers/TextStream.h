#pragma once
// A text model file read front to back through a buffer of the reader's own, the way the text
// formats are read: words separated by white space, the rest of a line, whole lines. Only a word
// or line asked for as a whole is held, and only while it is the latest: the buffer grows to the
// longest of them (the growth charged to the import budget's text held before it is made), while
// white space and lines passed over cost nothing however long they are. The same reader walks
// text already in memory without copying it.
//
// A view it returns stays valid until the next call that reads.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/ImportBudget.h"
#include "importers/ModelFileBuffer.h"

class TextStream {
 public:
  // Nothing to read until Open.
  TextStream() = default;
  // Text in memory, not copied: the caller keeps it alive while the reader walks it.
  TextStream(const char* data, std::size_t size);
  ~TextStream();
  TextStream(const TextStream&) = delete;
  TextStream& operator=(const TextStream&) = delete;

  // Opens the regular file at `path` (refused as OpenModelFile refuses it). The file is read as
  // it was when opened: bytes it gains meanwhile are not read.
  ModelFileResult Open(const std::wstring& path, std::uint64_t cap = kMaxModelFileBytes);

  static bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

  // The next word, white space before it skipped; false at the end of the text. The reader stays
  // on the character after the word (its separator).
  bool NextWord(std::string_view& word);
  // The next word on the current line; false at the line's end (its LF is consumed) or at the end
  // of the text. Reads a line's words one at a time, however long the line.
  bool NextWordOnLine(std::string_view& word);
  // The characters up to the next line end (LF), which is consumed; carriage returns at its end
  // are dropped. After a keyword this starts with the keyword's separating character.
  std::string_view RestOfLine();
  // A whole line (without its LF and trailing CRs); false at the end of the text.
  bool NextLine(std::string_view& line);
  // A whole line of a text whose lines may end in any of the usual ways, without its line end:
  // LF, CR LF (also with more CRs before the LF), LF CR, or CR alone (a lone CR right before
  // another CR ends a line each, so empty lines count). False at the end of the text.
  bool NextLineAnyEnd(std::string_view& line);
  // Passes the rest of the line and its LF over.
  void SkipLine();

  bool AtEnd();
  // Bytes read past so far, and the size of the text.
  std::uint64_t pos() const { return base_ + i_; }
  std::uint64_t size() const { return size_; }
  // Bytes the buffer holds for the longest word or line so far.
  std::size_t BufferBytes() const { return owned_ ? capacity_ : 0; }

 private:
  // Makes more bytes of the text follow the last one in the buffer, keeping those from `keep`
  // on (moved to the buffer's start, `keep` and the position moved with them); false when the
  // text has no more.
  bool More(std::size_t& keep);
  // The byte at the position, reading more when needed; -1 at the end of the text.
  int Peek(std::size_t& keep);
  // The next word; with `withinLine`, false at the line's end, whose LF is consumed.
  bool Word(std::string_view& word, bool withinLine);
  // The position past a run of carriage returns starting at it (a view from `keep` stays whole).
  std::size_t CarriageReturnRunEnd(std::size_t& keep);

  char* buffer_ = nullptr;
  bool owned_ = false;
  std::size_t capacity_ = 0;
  std::size_t n_ = 0;  // bytes of the text in the buffer
  std::size_t i_ = 0;  // the position in the buffer
  std::uint64_t base_ = 0;  // where the buffer's first byte stands in the text
  std::uint64_t size_ = 0;
  std::uint64_t unread_ = 0;  // bytes of the file not read into the buffer yet
  int fd_ = -1;
  // Carriage returns before this place in the text are known to end a line each (a run of them
  // that no LF follows), so a long run is looked along once, not once for each of its lines.
  std::uint64_t loneCarriageReturnsUntil_ = 0;
  HeldImportBytes held_;
};
