#pragma once
// Reader of binary documents of sub-versions 4 and 5. Their layout differs from that of
// sub-version 6 only in a few fields, so the reading itself, with all its bounds checks, is
// the sub-version 6 reader's, run in the older layout:
// - strings are always multibyte, in the document code page, shifted by the key only in
//   sub-version 5; sub-version 4 has no product text and no key;
// - the code page follows the older writers' rule (the stored number counts only for writer
//   versions 301 and 401);
// - the reserved block is shorter, and only sub-version 5 stores the author-information flag;
// - an empty material image block still gives the material a 0 x 0 image;
// - part names, author and comment exist only in sub-version 5; sub-version 4 parts are named
//   after their objects;
// - there are no groups and no auto-merge flag (g_autoMergeFlaps keeps its value), and a newer
//   sub-version is always refused with the plain message.

#include <cstddef>
#include <cstdint>
#include <string>

#include "docformat/CLoaderWorkInfoV4.h"

class PMdoc;

class CLoaderWorkInfoV3 {
 public:
  enum : int { kRead = 0, kFailed = 1, kCancelled = 2, kRefused = 3 };

  // `doc` is the document to fill (with an empty model); it is not installed and not owned.
  // With `append` the document settings of the file are read and dropped and the process-wide
  // options stay as they are.
  CLoaderWorkInfoV3(const std::wstring& path, PMdoc* doc, bool append);
  virtual ~CLoaderWorkInfoV3();
  CLoaderWorkInfoV3(const CLoaderWorkInfoV3&) = delete;
  CLoaderWorkInfoV3& operator=(const CLoaderWorkInfoV3&) = delete;

  // 0 read; 1 not readable or malformed (nothing shown, the document emptied again); 3 refused
  // with a message shown.
  int Load();
  // The same on bytes already in memory (the file's whole content).
  int LoadFromMemory(const std::uint8_t* data, std::size_t size);
  // The same from `in`, from its first byte; 2 when its progress report stopped the read.
  int LoadFrom(tvd::ByteReader& in) { return m_reader.LoadFrom(in); }

  // Primitive reads at the current position of a load; each throws tvd::FormatError past the
  // end. ReadString always reads a multibyte string.
  bool ReadBool() { return m_reader.ReadBool(); }
  int ReadInt() { return m_reader.ReadInt(); }
  float ReadFloat() { return m_reader.ReadFloat(); }
  double ReadDouble() { return m_reader.ReadDouble(); }
  std::uint32_t ReadColor() { return m_reader.ReadColor(); }
  std::wstring ReadString() { return m_reader.ReadMultiByteString(); }

  void SetMirrorPairing(bool pair) { m_reader.SetMirrorPairing(pair); }

  // The header as read (for tools and tests).
  int subVersion() const { return m_reader.subVersion(); }
  int writerVersion() const { return m_reader.writerVersion(); }
  const std::wstring& productText() const { return m_reader.productText(); }
  // Why the last load gave result 1 for a malformed file (empty otherwise).
  const std::string& failure() const { return m_reader.failure(); }

 private:
  CLoaderWorkInfoV4 m_reader;  // run in the layout of sub-versions 4 and 5
};

// Reads the document at `path` into `doc`: 0 read, 1 failed without a message, 3 refused with
// a message shown.
int LoadWorkInfoV3(const std::wstring& path, PMdoc* doc, bool append);
