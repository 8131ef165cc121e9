#pragma once
// Helpers of the text-format loader tests: files written into a private folder, a new document
// as the import road makes it, and short descriptions of what a loader built.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/PMdoc.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
#include "core/mesh/PMmodel.h"
#include "core/mesh/PMobject.h"
#include "core/mesh/PMvertex.h"
#include "platform/TempFolder.h"
#include "platform/codepage.h"

namespace tvtest {

inline std::unique_ptr<PMdoc> NewImportDoc() {
  auto doc = std::make_unique<PMdoc>();
  doc->model = new PMmodel(doc.get());
  return doc;
}

inline std::filesystem::path WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

inline std::wstring W(const std::filesystem::path& p) { return Utf8ToWide(p.string()); }

// A 2 x 2 uncompressed 24-bit TGA picture.
inline std::string TinyTga() {
  std::string h(18, '\0');
  h[2] = 2;
  h[12] = 2;
  h[14] = 2;
  h[16] = 24;
  return h + std::string(12, '\x7f');
}

// "(x,y,z)" of every corner of a face, in corner order.
inline std::string Corners(const PMface* f) {
  std::ostringstream s;
  for (const PMhalfedge* c : f->corners) s << "(" << c->vertex->x << "," << c->vertex->y << "," << c->vertex->z << ")";
  return s.str();
}

inline std::string Uvs(const PMface* f) {
  std::ostringstream s;
  for (const PMhalfedge* c : f->corners) s << "(" << c->u << "," << c->v << ")";
  return s.str();
}

// Every corner's vertex belongs to the face's object.
inline bool CornersInOwnObject(const PMmodel& m) {
  for (const PMobject* o : m.objects) {
    for (const PMface* f : o->faces) {
      for (const PMhalfedge* c : f->corners) {
        bool found = false;
        for (const PMvertex* v : o->vertices) found = found || v == c->vertex;
        if (!found) return false;
      }
    }
  }
  return true;
}

inline int FaceCount(const PMmodel& m) {
  int n = 0;
  for (const PMobject* o : m.objects) n += static_cast<int>(o->faces.size());
  return n;
}

}  // namespace tvtest
