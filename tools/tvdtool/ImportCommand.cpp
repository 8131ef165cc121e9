#include "tools/tvdtool/ImportCommand.h"

#include "core/PMdoc.h"
#include "core/mesh/PMmodel.h"
#include "core/mesh/PMobject.h"
#include "importers/ReadModelFile.h"
#include "platform/codepage.h"

namespace tvdtool {

namespace {

std::string ImportJsonString(const std::wstring& text) {
  std::string out = "\"";
  for (unsigned char c : WideToUtf8(text)) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      static const char hex[] = "0123456789abcdef";
      out += "\\u00";
      out += hex[c >> 4];
      out += hex[c & 0xF];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

}  // namespace

int RunImport(const std::wstring& path, std::ostream& out) {
  const ModelReadResult r = ReadModelFile(path);
  std::string j = "{\n";
  j += "  \"file\": " + ImportJsonString(path) + ",\n";
  j += "  \"kind\": " + std::to_string(r.kind) + ",\n";
  j += "  \"status\": " + std::to_string(r.status) + ",\n";
  j += "  \"imported\": " + std::string(r.doc ? "true" : "false");
  if (!r.doc) j += ",\n  \"message\": " + ImportJsonString(r.message);
  if (r.doc) {
    const PMmodel& m = *r.doc->model;
    std::size_t vertices = 0, faces = 0, edges = 0;
    std::string objects;
    for (const PMobject* o : m.objects) {
      vertices += o->vertices.size();
      faces += o->faces.size();
      edges += o->edges.size();
      objects += std::string(objects.empty() ? "" : ", ") + "{\"name\": " + ImportJsonString(o->name) +
                 ", \"vertices\": " + std::to_string(o->vertices.size()) +
                 ", \"faces\": " + std::to_string(o->faces.size()) + "}";
    }
    std::string materials;
    int textures = 0;
    for (const PMmaterial* mat : m.materials) {
      textures += mat->HasSourceImage() ? 1 : 0;
      materials += std::string(materials.empty() ? "" : ", ") + "{\"name\": " + ImportJsonString(mat->name) +
                   ", \"texture\": " + (mat->HasSourceImage() ? "true" : "false") +
                   ", \"texturePath\": " + ImportJsonString(mat->texturePath) + "}";
    }
    j += ",\n  \"objects\": " + std::to_string(m.objects.size());
    j += ",\n  \"vertices\": " + std::to_string(vertices);
    j += ",\n  \"faces\": " + std::to_string(faces);
    j += ",\n  \"edges\": " + std::to_string(edges);
    j += ",\n  \"materials\": " + std::to_string(m.materials.size());
    j += ",\n  \"textures\": " + std::to_string(textures);
    j += ",\n  \"objectList\": [" + objects + "]";
    j += ",\n  \"materialList\": [" + materials + "]";
  }
  j += "\n}\n";
  out << j;
  return r.doc ? 0 : 1;
}

}  // namespace tvdtool
