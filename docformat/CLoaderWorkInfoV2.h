#pragma once
// Reader of the oldest document generation: a text file of whitespace-separated tokens in
// keyword blocks ("version", "model", "solids", "parts", "defaultmaterial", "materials",
// "text", "info", "end"), with the pixel rows of texture images embedded as raw bytes. Read
// only; nothing writes this generation any more.
//
// The whole file is read into memory once and every token, line and image row is taken with
// bounds checks. Numbers are read in the C locale whatever the user's locale. A malformed or
// truncated file, or one without "version 2", gives result 1 with the target document emptied
// again and nothing of the process-wide state changed.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class PMdoc;
class PMmaterial;
class PMmodel;
class PMobject;

namespace tvd {
class TextCursor;
}

class CLoaderWorkInfoV2 {
 public:
  // Results of Load.
  enum : int { kRead = 0, kFailed = 1 };

  // `doc` is the document to fill (with an empty model); it is not installed and not owned.
  // With `append` the face display mode of the file is not applied to the process.
  CLoaderWorkInfoV2(const std::wstring& path, PMdoc* doc, bool append);
  virtual ~CLoaderWorkInfoV2();
  CLoaderWorkInfoV2(const CLoaderWorkInfoV2&) = delete;
  CLoaderWorkInfoV2& operator=(const CLoaderWorkInfoV2&) = delete;

  // 0 read; 1 not readable, malformed, or without "version 2". Nothing is shown.
  int Load();
  // The same on bytes already in memory (the file's whole content).
  int LoadFromMemory(const std::uint8_t* data, std::size_t size);
  // Why the last load gave result 1 (empty otherwise).
  const std::string& failure() const { return m_failure; }

 private:
  struct Info;

  int Read();
  void ReadSolids();
  void ReadObject(PMobject* object);
  void ReadParts();
  void ReadMaterial(PMmaterial* material, bool isDefault);
  void ReadTexts();
  void ReadInfo();
  void ApplyInfo(const Info& info);
  void BuildPatternEdges();
  void DiscardContent();

  PMdoc* m_doc;
  std::wstring m_path;
  std::unique_ptr<tvd::TextCursor> m_in;
  double m_modelBox[6] = {0, 0, 0, 0, 0, 0};
  bool m_modelBoxRead = false;
  PMmodel* m_model;
  bool m_append;
  bool m_partsRead = false;
  bool m_infoRead = false;
  std::optional<int> m_faceDisplayMode;  // from "bUseMaterial"; applied only after success
  std::vector<std::uint8_t> m_file;      // the whole file
  std::string m_failure;
};

// Reads the text document at `path` into `doc`: 0 read, 1 failed (nothing shown).
int LoadWorkInfoV2(const std::wstring& path, PMdoc* doc, bool append);
