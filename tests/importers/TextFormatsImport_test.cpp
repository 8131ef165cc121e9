#include <gtest/gtest.h>

#include "ArchiveTestSupport.h"
#include "importers/ReadModelFile.h"
#include "importers/TextImportSupport.h"
#include "support/UiRecorder.h"

namespace {

// Every text and archive format reaches its loader through the import road, whatever the
// letter case of its extension, and comes back as a cleaned-up model.
TEST(TextFormatsImport, EachFormatReadsThroughTheImportRoad) {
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
  const std::string kml = "<kml xmlns=\"http://www.opengis.net/kml/2.2\"><Placemark><Model><Link><href>m.dae</href></Link></Model>"
                          "</Placemark></kml>";
  tvtest::WriteFile(folder.path() / "a.OBJ", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
  tvtest::WriteFile(folder.path() / "a.Mqo", mqo);
  tvtest::WriteFile(folder.path() / "a.DXF", "0\n3DFACE\n8\nL\n10\n0\n20\n0\n30\n0\n11\n1\n21\n0\n31\n0\n12\n0\n22\n1\n32\n0\n0\nEOF\n");
  tvtest::WriteFile(folder.path() / "m.dae", dae);
  tvtest::WriteFile(folder.path() / "a.kml", kml);
  ASSERT_TRUE(tvtest::WriteArchive(folder.path() / "a.mqoz", "zip", {{"a.mqo", mqo}}));
  ASSERT_TRUE(tvtest::WriteArchive(folder.path() / "a.kmz", "zip", {{"doc.kml", kml}, {"m.dae", dae}}));
  for (const char* name : {"a.OBJ", "a.Mqo", "a.DXF", "m.dae", "a.kml", "a.mqoz", "a.kmz"}) {
    const ModelReadResult r = ReadModelFile(tvtest::W(folder.path() / name));
    ASSERT_TRUE(r.doc) << name << " " << WideToUtf8(r.message);
    EXPECT_EQ(r.status, 0) << name;
    EXPECT_EQ(r.doc->model->CountFaces(false), 1) << name;
    // DXF always has its empty default object, whose removal the clean-up reports.
    if (std::string(name) != "a.DXF") {
      for (const auto& m : ui->messages()) ADD_FAILURE() << name << ": " << WideToUtf8(m.text);
    }
    ui->Clear();
  }
}

}  // namespace
