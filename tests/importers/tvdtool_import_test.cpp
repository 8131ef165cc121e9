// tvdtool import: the JSON it prints for an imported model and for a refused file.

#include <gtest/gtest.h>

#include <sstream>

#include "ImportTestSupport.h"
#include "platform/StringTable.h"
#include "tools/tvdtool/ImportCommand.cpp"

using namespace imptest;

namespace {

class TvdtoolImport : public ImportTest {};

TEST_F(TvdtoolImport, PrintsObjectsMaterialsAndTexturesFound) {
  WriteTga4x4(folder_.path() / "t.tga");
  const std::string material = Chunk3ds(0xAFFF, Chunk3ds(0xA000, Name3ds("Skin")) +
                                                    Chunk3ds(0xA200, Chunk3ds(0xA300, Name3ds("t.tga"))));
  Bytes pts, faces, group;
  pts.u16le(3).f32le(0).f32le(0).f32le(0).f32le(1).f32le(0).f32le(0).f32le(0).f32le(1).f32le(0);
  faces.u16le(1).u16le(0).u16le(1).u16le(2).u16le(0);
  group.raw(Name3ds("Skin")).u16le(1).u16le(0);
  const std::string object =
      Chunk3ds(0x4000, Name3ds("Tri") + Chunk3ds(0x4100, Chunk3ds(0x4110, pts) +
                                                             Chunk3ds(0x4120, faces.s + Chunk3ds(0x4130, group))));
  const auto path = Write("m.3ds", Chunk3ds(0x4D4D, Chunk3ds(0x3D3D, material + object)));
  std::ostringstream out;
  EXPECT_EQ(tvdtool::RunImport(W(path), out), 0);
  const std::string json = out.str();
  for (const char* expected : {"\"imported\": true", "\"objects\": 1", "\"vertices\": 3", "\"faces\": 1",
                               "\"materials\": 1", "\"textures\": 1", "{\"name\": \"Tri\", \"vertices\": 3, \"faces\": 1}",
                               "\"name\": \"Skin\", \"texture\": true"})
    EXPECT_NE(json.find(expected), std::string::npos) << expected << "\n" << json;
}

TEST_F(TvdtoolImport, RefusedFileGivesItsMessage) {
  std::ostringstream out;
  EXPECT_EQ(tvdtool::RunImport(W(Write("m.xyz", "x")), out), 1);
  EXPECT_NE(out.str().find("\"imported\": false"), std::string::npos);
  EXPECT_NE(out.str().find("\"message\": \"" + WideToUtf8(LoadResString(189)) + "\""), std::string::npos);
}

}  // namespace
