#pragma once
// Writers of the binary document generations. CSaverWorkInfoV3 writes sub-versions 4 and 5,
// CSaverWorkInfoV4 (CSaverWorkInfoV4.h) sub-version 6; the records are written by the same code
// with the differences of each sub-version. The document is laid out in memory and written
// whole through the atomic file writer, so a failed save leaves the previous file as it was.
//
// Writing sets the index fields of objects, vertices, faces and parts (the records refer to
// each other by them); nothing else of the document changes.
//
// Save reads the bytes back before it stores them and writes nothing that does not read back
// as the document it came from (tvd::CheckReadsBack): a number beyond what the readers accept,
// or a corner the readers would find elsewhere, fails the save with the reason in error().

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "docformat/TvdLayout.h"

class PMdoc;
class PMedge;
class PMface;
class PMhalfedge;
class PMmaterial;
class PMobject;
class PMvertex;
class TKelement;
class TKgroup;
class TKimage;
class TKpart;
class TKstring;
struct RGBImage;

namespace tvd {

// The place of a corner in its face's ring (its first place, should it be listed twice; the
// ring's length when it is not in the ring). Each face is indexed once, when first asked, so
// that ordering many corners of one face costs n log n, not a walk along the ring for each.
class RingPlaces {
 public:
  std::size_t Of(const PMface* face, const PMhalfedge* corner);
  void Clear() { m_faces.clear(); }

 private:
  std::unordered_map<const PMface*, std::vector<std::pair<std::uintptr_t, std::size_t>>> m_faces;
};

}  // namespace tvd

class CSaverWorkInfoV3 {
 public:
  enum : int { kWritten = 0, kFailed = 1 };

  // `subVersion` is 4 or 5.
  CSaverWorkInfoV3(const std::wstring& path, PMdoc* doc, int subVersion);
  CSaverWorkInfoV3(const CSaverWorkInfoV3&) = delete;
  CSaverWorkInfoV3& operator=(const CSaverWorkInfoV3&) = delete;

  // 0 written; 1 not written: the document would not read back as it is, or the file could
  // not be written. The old file, if any, is untouched; error() says why.
  int Save();
  // The bytes Save would write. False for a sub-version this writer does not write.
  bool Encode(std::string& bytes);
  // Why the last Save failed; empty after a successful one.
  const std::string& error() const { return m_error; }

  void NumberElements();

  void WriteObject(PMobject* object);
  void WriteVertex(PMvertex* vertex);
  void WriteFace(PMface* face);
  void WriteCorner(PMhalfedge* corner);
  void WriteEdge(PMedge* edge);
  void WriteMaterial(PMmaterial* material);
  void WritePart(TKpart* part);
  void WriteText(TKstring* text);
  void WriteImage(TKimage* picture);

  void WriteBool(int value) { m_out.Bool((value & 0xFF) != 0); }
  void WriteInt(int value) { m_out.Int(value); }
  void WriteFloat(float value) { m_out.Float(value); }
  void WriteDouble(double value) { m_out.Double(value); }
  void WriteColor(std::uint32_t colorref) { m_out.Color(colorref); }
  // Multibyte in the writer's code page (sub-versions 4 and 5) or UTF-16 (sub-version 6).
  void WriteString(const std::wstring& text);

 protected:
  void WriteImageBlock(const RGBImage* image);
  void WriteModel();
  void WriteSheetContent();
  void WriteSettings();
  void FixCodePage();
  // Checks `bytes` by reading them back and writes them whole to the path.
  int Store(const std::string& bytes);

  int m_subVersion;
  int m_key = 0;
  std::wstring m_path;
  PMdoc* m_doc;
  int m_codePage = 0;
  tvd::ByteWriter m_out;
  // Sub-version 6: the number of every element written, and the last number given.
  std::map<const TKelement*, int> m_elementNumbers;
  int m_counter = 0;
  // While the sheet is written: the ring places of the faces whose pattern edges share corners.
  tvd::RingPlaces m_ringPlaces;
  std::string m_error;
};

// Writes `doc` to `path` as sub-version 4 or 5: 0 written, 1 not written (then `error`, when
// given, says why).
int SaveWorkInfoV3(const std::wstring& path, PMdoc* doc, int subVersion, std::string* error = nullptr);
