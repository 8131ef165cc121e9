#pragma once
// Reader of binary documents of sub-version 6 (and of sub-versions 2 to 6 given to it directly,
// read with the same layout): the mesh, the materials with their images, the pattern sheet with
// parts, texts, pictures and groups, and the document settings.
//
// The whole file is read into memory once and every field is read with bounds checks. A
// malformed or truncated file gives result 1 with nothing of the process-wide state changed and
// the target document emptied again; the caller discards it.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "docformat/ReaderSupport.h"
#include "docformat/TvdLayout.h"

class BlockSupplier;
class PMdoc;
class PMmodel;
class PMobject;
class TKelement;
class TKgroup;
class TKpart;
class TKsheet;

class CLoaderWorkInfoV4 {
 public:
  // Results of Load.
  enum : int { kRead = 0, kFailed = 1, kCancelled = 2, kRefused = 3 };

  // The field layout read: that of sub-version 6, or the older one of sub-versions 4 and 5
  // (multibyte strings, shifted only in 5; no product text, key, part names, author or comment
  // in 4; no groups and no auto-merge flag), on which CLoaderWorkInfoV3 is built.
  enum class Layout { kSubVersion6, kSubVersions4And5 };

  // `doc` is the document to fill (with an empty model); it is not installed and not owned.
  // With `append` the document settings of the file are read and dropped and the process-wide
  // options stay as they are.
  CLoaderWorkInfoV4(const std::wstring& path, PMdoc* doc, bool append, Layout layout = Layout::kSubVersion6);
  virtual ~CLoaderWorkInfoV4();
  CLoaderWorkInfoV4(const CLoaderWorkInfoV4&) = delete;
  CLoaderWorkInfoV4& operator=(const CLoaderWorkInfoV4&) = delete;

  // 0 read; 1 not readable or malformed (nothing shown); 3 refused with a message shown.
  int Load();
  // The same on bytes already in memory (the file's whole content).
  int LoadFromMemory(const std::uint8_t* data, std::size_t size);
  // The same from `in`, from its first byte. A read its progress report stops gives 2
  // (cancelled), with the document emptied again and nothing of the process-wide state changed.
  int LoadFrom(tvd::ByteReader& in);

  // Primitive reads at the current position; each throws tvd::FormatError past the end.
  bool ReadBool();
  int ReadInt();
  float ReadFloat();
  double ReadDouble();
  std::uint32_t ReadColor();
  // UTF-16 when the minor version is not 0, else ReadMultiByteString.
  std::wstring ReadString();
  std::wstring ReadMultiByteString();
  // Reads a member list into `group`: numbers outside the element list are skipped; a member
  // that is the group itself, already has a parent or would close a cycle is a format error.
  void ReadGroupMembers(TKgroup* group);

  // With false the read leaves the mirror pairing of the model's edges to its caller, which
  // pairs them itself once the model's size is known again (the open road does).
  void SetMirrorPairing(bool pair) { m_pairMirrorEdges = pair; }

  // The header as read (for tools and tests).
  int subVersion() const { return m_subVersion; }
  int minorVersion() const { return m_minorVersion; }
  int writerVersion() const { return m_writerVersion; }
  const std::wstring& productText() const { return m_productText; }
  // Why the last load gave result 1 for a malformed file (empty otherwise).
  const std::string& failure() const { return m_failure; }

 private:
  struct Settings;

  int Read();
  void ReadHeader();
  void ReadObjects();
  void ReadObject(PMobject* object);
  void ReadMaterials();
  void ReadSheet();
  void ReadPart(TKsheet* sheet);
  void ReadTexts(TKsheet* sheet);
  void ReadPictures(TKsheet* sheet, bool above);
  void ReadGroups(TKsheet* sheet);
  void CheckPatternLinks(TKsheet* sheet);
  // The first fault of a part's links that CheckPatternLinks refuses, null when there is none.
  static const char* PatternLinkFault(const TKpart* part);
  void ReadSettings(Settings& settings);
  void ApplySettings(const Settings& settings);
  void DiscardContent();
  bool OlderLayout() const { return m_layout == Layout::kSubVersions4And5; }

  std::wstring m_path;
  PMdoc* m_doc;
  PMmodel* m_model;
  bool m_append;
  Layout m_layout;
  bool m_pairMirrorEdges = true;
  int m_subVersion = 0;
  int m_minorVersion = 0;
  int m_writerVersion = 0;
  int m_key = 0;
  int m_codePage = 0;
  std::wstring m_productText;
  std::string m_failure;
  std::vector<TKelement*> m_elements;  // every sheet element in file order; not owned
  BlockSupplier* m_supplier = nullptr;  // makes the blocks of the records ahead, while a read runs
  tvd::CornerFinder m_corners;         // the corners records name, looked up by face and vertices
  tvd::ByteReader* m_in = nullptr;     // while a load runs
};

// Reads the document at `path` into `doc`: 0 read, 1 failed without a message, 3 refused with
// a message shown.
int LoadWorkInfoV4(const std::wstring& path, PMdoc* doc, bool append);
