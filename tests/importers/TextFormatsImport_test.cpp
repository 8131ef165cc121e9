/*
 * Checks that the text importers build the right model through both of their roads. The first test
 * writes one triangle in each text and archive format, with extensions in mixed letter case. It
 * reads each file through ReadModelFile and expects one face and, except for DXF, no recorded
 * messages. The generator functions build large OBJ, DXF, STL and MQO texts with a chosen line
 * end. The second test writes each text to disk, loads it both as a file and from memory, and
 * compares WholeModel dumps of the two results, so any difference in any vertex, corner, UV or
 * material fails.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sstream>

#include "ArchiveTestSupport.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
#include "core/mesh/PMobject.h"
#include "core/mesh/PMvertex.h"
#include "importers/LoaderDXF.h"
#include "importers/LoaderMQO.h"
#include "importers/LoaderOBJ.h"
#include "importers/LoaderSTL.h"
#include "importers/ReadModelFile.h"
#include "importers/TextImportSupport.h"
#include "support/UiRecorder.h"

namespace {

// Every text and archive format reaches its loader through the import road, whatever the
// letter case of its extension, and comes back as a cleaned-up model.
TEST(TextFormatsImport, EachFormatReadsThroughTheImportRoad) {
  // Messages the import road shows are collected here, read back through ui->messages() and
  // emptied after each file.
  ScopedUiRecorder ui;
  TempFolder folder("textimport");
  const std::string mqo = "Metasequoia Document\nFormat Text Ver 1.0\nObject \"o\" {\n vertex 3 {\n  0 0 0\n  1 0 0\n  0 1 0\n }\n"
                          " face 1 {\n  3 V(0 1 2)\n }\n}\n";
  const std::string dae =
      "<COLLADA><library_geometries><geometry id=\"g\"><mesh><source id=\"p\"><float_array count=\"9\">0 0 0 1 0 0 0 1 0"
      "</float_array></source><vertices id=\"v\"><input semantic=\"POSITION\" source=\"#p\"/></vertices>"
      "<triangles count=\"1\"><input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/><p>0 1 2</p></triangles></mesh></geometry>"
      "</library_geometries><library_visual_scenes><visual_scene><node><instance_geometry url=\"#g\"/></node></visual_scene>"
      "</library_visual_scenes></COLLADA>";
  // The href is relative, so a.kml only finds its model because m.dae is written into the same
  // folder; a.kmz carries both files inside the archive instead.
  const std::string kml = "<kml xmlns=\"http://www.opengis.net/kml/2.2\"><Placemark><Model><Link><href>m.dae</href></Link></Model>"
                          "</Placemark></kml>";
  tvtest::WriteFile(folder.path() / "a.OBJ", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
  tvtest::WriteFile(folder.path() / "a.Mqo", mqo);
  // One code/value pair per line with no SECTION or ENTITIES wrapper: a single 3DFACE on layer L
  // whose first three corners are (0,0,0), (1,0,0) and (0,1,0).
  tvtest::WriteFile(folder.path() / "a.DXF", "0\n3DFACE\n8\nL\n10\n0\n20\n0\n30\n0\n11\n1\n21\n0\n31\n0\n12\n0\n22\n1\n32\n0\n0\nEOF\n");
  tvtest::WriteFile(folder.path() / "m.dae", dae);
  tvtest::WriteFile(folder.path() / "a.kml", kml);
  // Asserted because a missing archive would make the later reads fail for the wrong reason.
  ASSERT_TRUE(tvtest::WriteArchive(folder.path() / "a.mqoz", "zip", {{"a.mqo", mqo}}));
  ASSERT_TRUE(tvtest::WriteArchive(folder.path() / "a.kmz", "zip", {{"doc.kml", kml}, {"m.dae", dae}}));
  // The extensions .OBJ, .Mqo and .DXF check that format matching ignores letter case; m.dae is
  // read on its own here and also through a.kml and a.kmz.
  for (const char* name : {"a.OBJ", "a.Mqo", "a.DXF", "m.dae", "a.kml", "a.mqoz", "a.kmz"}) {
    const ModelReadResult r = ReadModelFile(tvtest::W(folder.path() / name));
    // ASSERT rather than EXPECT, because r.doc is dereferenced on the following lines.
    ASSERT_TRUE(r.doc) << name << " " << WideToUtf8(r.message);
    EXPECT_EQ(r.status, 0) << name;
    EXPECT_EQ(r.doc->model->CountFaces(false), 1) << name;
    // DXF always has its empty default object, whose removal the clean-up reports.
    if (std::string(name) != "a.DXF") {
      // Any recorded message fails the test and is printed with the file it came from.
      for (const auto& m : ui->messages()) ADD_FAILURE() << name << ": " << WideToUtf8(m.text);
    }
    // Emptied so that one format's messages are not blamed on the next.
    ui->Clear();
  }
}

// Everything a loader built: objects with their names and vertices, faces with their material,
// corners and texture coordinates, materials with their names, colours and texture paths.
std::string WholeModel(const PMmodel& m) {
  std::ostringstream s;
  // Seventeen significant digits are enough to round-trip a double, so two models that differ only
  // in the last bit of a coordinate give different strings.
  s.precision(17);
  for (const PMobject* o : m.objects) {
    s << "object " << WideToUtf8(o->name) << "\n";
    for (const PMvertex* v : o->vertices) s << " v " << v->x << ' ' << v->y << ' ' << v->z << "\n";
    for (const PMface* f : o->faces) {
      s << " f " << f->material;
      // Each corner prints its vertex's position rather than an index, so the dumps agree only if
      // every face reaches the same coordinates and UVs.
      for (const PMhalfedge* c : f->corners) s << " (" << c->vertex->x << ' ' << c->vertex->y << ' ' << c->vertex->z << ' ' << c->u << ' ' << c->v << ')';
      s << "\n";
    }
  }
  for (const PMmaterial* mat : m.materials) {
    s << "material " << WideToUtf8(mat->name) << ' ' << WideToUtf8(mat->texturePath) << ' ' << mat->shininess;
    for (float c : mat->diffuse) s << ' ' << c;
    s << "\n";
  }
  return s.str();
}

// OBJ text of an n by n grid of quads over (n+1)^2 vertices, each with a texture coordinate;
// halfway up the rows it starts object "second" with material red from grid.mtl.
std::string ObjGrid(int n, const std::string& lineEnd) {
  std::ostringstream s;
  s << "# a grid" << lineEnd << "mtllib grid.mtl" << lineEnd << "g first group" << lineEnd;
  for (int y = 0; y <= n; ++y)
    for (int x = 0; x <= n; ++x) s << "v " << x * 0.5 << ' ' << y * 0.25 << ' ' << (x * y) % 7 << lineEnd << "vt " << x / double(n) << ' ' << y / double(n) << lineEnd;
  for (int y = 0; y < n; ++y) {
    if (y == n / 2) s << "o second" << lineEnd << "usemtl red" << lineEnd;
    for (int x = 0; x < n; ++x) {
      // These are OBJ's 1-based indices of a cell's corners, with rows n+1 wide: for n = 60, x = 0
      // and y = 0 they give a = 1, b = 2, c = 63, d = 62.
      const int a = y * (n + 1) + x + 1, b = a + 1, c = a + n + 2, d = a + n + 1;
      // Every fifth cell splits its face line with a backslash continuation and mixes the v/t,
      // v//n, v/t/n and bare v corner forms.
      if (x % 5 == 0) {
        s << "f \\" << lineEnd << a << '/' << a << ' ' << b << "//" << b << ' ' << c << '/' << c << "/1 " << d << lineEnd;
      } else {
        // The trailing "# quad" checks that an end-of-line comment is dropped.
        s << "f " << a << '/' << a << ' ' << b << '/' << b << ' ' << c << '/' << c << ' ' << d << '/' << d << " # quad" << lineEnd;
      }
    }
  }
  return s.str();
}

// DXF text of n 3DFACE quads, 20 to a row, followed by a POLYLINE with four vertices flagged 192
// and one face record flagged 128 that lists indices 1, 2 and -4.
std::string DxfSheet(int n, const std::string& lineEnd) {
  std::ostringstream s;
  auto pair = [&](const std::string& code, const std::string& value) { s << code << lineEnd << value << lineEnd; };
  pair("  0", "SECTION");
  pair("  2", "ENTITIES");
  for (int i = 0; i < n; ++i) {
    pair("  0", "3DFACE");
    // Only every third face names a layer: i = 3 gets "odd layer", while i = 0 and i = 6 get
    // "even".
    if (i % 3 == 0) pair("  8", i % 2 ? "odd layer" : "even");
    // Every fourth face carries a colour, 1 + i % 250, which stays in 1 to 250.
    if (i % 4 == 0) pair(" 62", std::to_string(1 + i % 250));
    // Here y uses integer division before widening, so face 45 sits at x = 5, y = 2.
    const double x = i % 20, y = i / 20;
    const double c[4][3] = {{x, y, 0}, {x + 1, y, 0.5}, {x + 1, y + 1, 0}, {x, y + 1, i % 2 ? 0.0 : 0.25}};
    for (int k = 0; k < 4; ++k)
      for (int a = 0; a < 3; ++a) pair(" " + std::to_string(a + 1) + std::to_string(k), std::to_string(c[k][a]));
  }
  pair("  0", "POLYLINE");
  for (int i = 0; i < 4; ++i) {
    pair("  0", "VERTEX");
    pair("  8", "mesh");
    pair(" 10", std::to_string(i % 2));
    pair(" 20", std::to_string(i / 2));
    pair(" 30", "3");
    pair(" 70", "192");
  }
  pair("  0", "VERTEX");
  pair(" 70", "128");
  // k[2] is the third character of the code, so 71 maps to 1, 72 to 2 and 73 to -4.
  for (const char* k : {" 71", " 72", " 73"}) pair(k, k[2] == '1' ? "1" : k[2] == '2' ? "2" : "-4");
  pair("  0", "SEQEND");
  pair("  0", "ENDSEC");
  pair("  0", "EOF");
  return s.str();
}

std::string StlText(int facets, const std::string& lineEnd) {
  std::ostringstream s;
  s << "solid grid" << lineEnd;
  for (int i = 0; i < facets; ++i) {
    s << " facet normal 0 0 1" << lineEnd << "  outer loop" << lineEnd;
    // Facet 4, for example, gets corners (4,0,1), (4.5,0,1) and (5,1.5,1).
    for (int k = 0; k < 3; ++k) s << "   vertex " << i + k * 0.5 << ' ' << (k == 2 ? 1.5 : 0.0) << ' ' << i % 3 << lineEnd;
    s << "  endloop" << lineEnd << " endfacet" << lineEnd;
  }
  return s.str() + "endsolid grid" + lineEnd;
}

// MQO text with a scene, two materials (the first textured, the second with a shader) and one
// object of n*n quads that alternate material by (x+y)%2, plus one six-corner face.
std::string MqoGrid(int n, const std::string& lineEnd) {
  std::ostringstream s;
  s << "Metasequoia Document" << lineEnd << "Format Text Ver 1.0" << lineEnd << "Scene {" << lineEnd << " pos 0 0 1500" << lineEnd << "}" << lineEnd
    << "Material 2 {" << lineEnd << " \"mat A\" col(1.000 0.500 0.250 1.000) dif(0.800) tex(\"a.png\")" << lineEnd
    << " \"mat B\" shader(3) col(0.1 0.2 0.3 1)" << lineEnd << "}" << lineEnd << "Object \"grid\" {" << lineEnd << " visible 15" << lineEnd
    << " vertex " << (n + 1) * (n + 1) << " {" << lineEnd;
  for (int y = 0; y <= n; ++y)
    for (int x = 0; x <= n; ++x) s << "  " << x << ".0000 " << y << ".0000 " << (x + y) % 3 << ".5000" << lineEnd;
  s << " }" << lineEnd << " face " << n * n << " {" << lineEnd;
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      // These indices are 0-based, unlike the OBJ grid's.
      const int a = y * (n + 1) + x, b = a + 1, c = a + n + 2, d = a + n + 1;
      s << "  4 V(" << a << ' ' << b << ' ' << c << ' ' << d << ") M(" << (x + y) % 2 << ") UV(0 0 1 0 1 1 0 1)" << lineEnd;
    }
  // The closing hexagon uses vertices 0 to 2 of the first row and n+3, n+2, n+1 of the second; for
  // n = 60 that is 0 1 2 63 62 61.
  s << "  6 V(0 1 2 " << n + 3 << ' ' << n + 2 << ' ' << n + 1 << ")" << lineEnd << " }" << lineEnd << "}" << lineEnd << "Eof" << lineEnd;
  return s.str();
}

// A file read by its loader as a stream gives exactly the model the same text gives when the
// loader walks it whole in memory, whatever its line ends, on models larger than the reader's
// buffer.
TEST(TextFormatsImport, ReadFromTheFileAsAStreamGivesTheModelTheWholeTextGives) {
  ScopedUiRecorder ui;
  TempFolder folder("textstream");
  // ObjGrid names grid.mtl in its mtllib line, so the material library has to sit beside grid.obj
  // for both roads to find plain and red.
  tvtest::WriteFile(folder.path() / "grid.mtl", "newmtl plain\nKd 0.5 0.5 0.5\nnewmtl red\nKd 1 0 0\nNs 96\nmap_Kd tex/red.png\n");
  using FromMemory = std::function<int(const std::string& text, const std::wstring& path, PMdoc* doc)>;
  // Each row pairs a text generator with the format's file import entry and a lambda that runs the
  // same loader on the bytes in memory.
  const struct {
    const char* name;
    std::function<std::string(const std::string& lineEnd)> text;
    ModelLoaderEntry fromFile;
    FromMemory fromMemory;
  } formats[] = {
      {"grid.obj", [](const std::string& e) { return ObjGrid(60, e); }, ImportOBJ,
       [](const std::string& t, const std::wstring& p, PMdoc* d) { return LoaderOBJ(p, d->model).LoadBytes(t.data(), t.size(), nullptr); }},
      {"sheet.dxf", [](const std::string& e) { return DxfSheet(600, e); }, ImportDXF,
       [](const std::string& t, const std::wstring& p, PMdoc* d) { return LoaderDXF(p, d->model).LoadBytes(t.data(), t.size(), nullptr); }},
      {"strip.stl", [](const std::string& e) { return StlText(600, e); }, ImportSTLAscii,
       [](const std::string& t, const std::wstring&, PMdoc* d) {
         return LoadSTLAscii(reinterpret_cast<const std::uint8_t*>(t.data()), t.size(), d->model);
       }},
      {"grid.mqo", [](const std::string& e) { return MqoGrid(60, e); }, ImportMQO,
       [](const std::string& t, const std::wstring& p, PMdoc* d) {
         return ImportMQOBytes(reinterpret_cast<const std::uint8_t*>(t.data()), t.size(), p, d);
       }},
  };
  for (const auto& f : formats) {
    for (const std::string lineEnd : {"\n", "\r\n"}) {
      SCOPED_TRACE(std::string(f.name) + (lineEnd.size() == 2 ? " with CR LF" : " with LF"));
      const std::string text = f.text(lineEnd);
      // The text must be larger than 64 << 10 = 65536 bytes.
      ASSERT_GT(text.size(), std::size_t{64} << 10);
      // Both roads get this same path, so relative lookups such as grid.mtl resolve alike.
      const std::wstring path = tvtest::W(tvtest::WriteFile(folder.path() / f.name, text));
      auto fromFile = tvtest::NewImportDoc();
      ASSERT_EQ(f.fromFile(path, fromFile.get()), 0);
      auto fromMemory = tvtest::NewImportDoc();
      ASSERT_EQ(f.fromMemory(text, path, fromMemory.get()), 0);
      // Stops the comparison from passing just because both roads read nothing.
      EXPECT_GT(fromFile->model->CountFaces(false), 500);
      EXPECT_EQ(WholeModel(*fromFile->model), WholeModel(*fromMemory->model));
    }
  }
}

}  // namespace
