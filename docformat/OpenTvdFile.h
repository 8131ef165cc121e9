#pragma once
// The one entry through which a native document is read: the first line and the sub-version
// choose the reader of the generation (text, binary sub-versions 4 and 5, binary sub-version
// 6), which fills the target document. The file is read from disk once; the reader works on
// the bytes in memory.

#include <cstddef>
#include <cstdint>
#include <string>

#include "docformat/TvdLayout.h"

class PMdoc;

// Why a result 1 came when the file's bytes could not be read at all.
inline constexpr char kTvdFileUnreadable[] =
    "the file cannot be read (not a regular file, unreadable, or larger than any document)";

// The result of a read its progress report stopped.
inline constexpr int kTvdReadCancelled = 2;

// The generation read, by which the caller chooses its steps after loading.
enum TvdKind : int {
  kTvdKindText = 2,      // text generation
  kTvdKindBinaryV3 = 3,  // binary sub-versions 4 and 5
  kTvdKindBinaryV4 = 4,  // binary sub-version 6
};

// Reads the document at `path` into `doc` (a new document with an empty model; with `append`
// the document settings of the file are not wanted and the process-wide options stay).
// Returns 0 read; 1 the file could not be opened, its first line or sub-version could not be
// read, the sub-version is 3 or less, or the reader failed (nothing shown); 3 refused with a
// message shown. `kind` is set just before a reader runs and left unchanged otherwise. On
// any failure `doc` holds nothing read from the file. With `failure`, a result 1 also gives
// why, in a developer's words (the user is shown the program's own message instead).
int OpenTvdFile(const std::wstring& path, PMdoc* doc, bool append, int& kind, std::string* failure = nullptr);

// What the open road asks of a read besides the document.
struct TvdReadOptions {
  // Told how far the read of a binary document has come, a window of the file at a time; when
  // it returns false the read stops with result kTvdReadCancelled (nothing shown) and the
  // document holds nothing read from the file.
  tvd::ReadProgress progress;
  // False: the binary readers leave the mirror pairing to the caller, which runs it itself
  // after the read (the open road's steps after loading do).
  bool pairMirrorEdges = true;
};
int OpenTvdFile(const std::wstring& path, PMdoc* doc, bool append, int& kind, const TvdReadOptions& options,
                std::string* failure = nullptr);

// The same on the file's whole content already in memory.
int OpenTvdFromMemory(const std::uint8_t* data, std::size_t size, PMdoc* doc, bool append, int& kind,
                      std::string* failure = nullptr);
