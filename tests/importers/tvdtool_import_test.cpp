// tvdtool import: the JSON it prints for an imported model and for a refused file.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "HostileFixtures.h"
#include "ImportTestSupport.h"
#include "core/Settings.h"
#include "core/pattern/Flaps.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMobject.h"
#include "core/pattern/TKsheet.h"
#include "docformat/CLoaderWorkInfoV4.h"
#include "importers/LoaderKML.h"
#include "platform/StringTable.h"
#include "support/MeshChecker.h"
#include "support/PatternChecker.h"
#include "tools/tvdtool/ImportCommand.cpp"

using namespace imptest;

namespace {

// The ImportTest fixture supplies folder_, Write and ui_, which are used below.
class TvdtoolImport : public ImportTest {};

TEST_F(TvdtoolImport, PrintsObjectsMaterialsAndTexturesFound) {
  WriteTga4x4(folder_.path() / "t.tga");
  // The material chunk names Skin and, two chunks deeper, the texture file t.tga written just
  // above.
  const std::string material = Chunk3ds(0xAFFF, Chunk3ds(0xA000, Name3ds("Skin")) +
                                                    Chunk3ds(0xA200, Chunk3ds(0xA300, Name3ds("t.tga"))));
  Bytes pts, faces, group;
  // A count of 3, then nine floats giving the vertices (0,0,0), (1,0,0) and (0,1,0).
  pts.u16le(3).f32le(0).f32le(0).f32le(0).f32le(1).f32le(0).f32le(0).f32le(0).f32le(1).f32le(0);
  // One face with corners 0, 1 and 2, followed by a trailing 16-bit 0.
  faces.u16le(1).u16le(0).u16le(1).u16le(2).u16le(0);
  // The group assigns Skin to one face, index 0, which is how the face gets its textured material.
  group.raw(Name3ds("Skin")).u16le(1).u16le(0);
  const std::string object =
      Chunk3ds(0x4000, Name3ds("Tri") + Chunk3ds(0x4100, Chunk3ds(0x4110, pts) +
                                                             Chunk3ds(0x4120, faces.s + Chunk3ds(0x4130, group))));
  const auto path = Write("m.3ds", Chunk3ds(0x4D4D, Chunk3ds(0x3D3D, material + object)));
  std::ostringstream out;
  EXPECT_EQ(tvdtool::RunImport(W(path), out), 0);
  const std::string json = out.str();
  // Matched as substrings, so the spacing inside each fragment must be exact, while key order
  // elsewhere does not matter.
  for (const char* expected : {"\"imported\": true", "\"objects\": 1", "\"vertices\": 3", "\"faces\": 1",
                               "\"materials\": 1", "\"textures\": 1", "{\"name\": \"Tri\", \"vertices\": 3, \"faces\": 1}",
                               "\"name\": \"Skin\", \"texture\": true"})
    EXPECT_NE(json.find(expected), std::string::npos) << expected << "\n" << json;
}

TEST_F(TvdtoolImport, RefusedFileGivesItsMessage) {
  std::ostringstream out;
  // The unknown extension .xyz is refused with status 1.
  EXPECT_EQ(tvdtool::RunImport(W(Write("m.xyz", "x")), out), 1);
  EXPECT_NE(out.str().find("\"imported\": false"), std::string::npos);
  // The message must be string resource 189, converted to UTF-8 and quoted.
  EXPECT_NE(out.str().find("\"message\": \"" + WideToUtf8(LoadResString(189)) + "\""), std::string::npos);
}

// The args vector is held by value, so the char pointers into it stay valid for the call; argv
// carries no program name, and its first entry is the model path.
int RunImportWith(std::vector<std::string> args, std::ostream& out) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  return tvdtool::RunImportCommand(static_cast<int>(argv.size()), argv.data(), out);
}

std::string FileBytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The whole road from a model file to a document: a keyhole polygon (a face that visits two
// vertices twice) read, cleaned up, unfolded and written, then read back.
TEST_F(TvdtoolImport, UnfoldWritesADocumentThatReadsBack) {
  // The face walks the outer square 1 to 4, back to 1, then the inner square 5, 8, 7, 6, 5: ten
  // corners, with vertices 1 and 5 each visited twice.
  const auto model = Write("k.obj", "v 0 0 0\nv 6 0 0\nv 6 6 0\nv 0 6 0\nv 2 2 0\nv 4 2 0\nv 4 4 0\nv 2 4 0\n"
                                    "f 1 2 3 4 1 5 8 7 6 5\n");
  const auto out = folder_.path() / "k.tvd";
  std::ostringstream json;
  ASSERT_EQ(RunImportWith({model.string(), "--unfold", out.string()}, json), 0) << json.str();
  for (const char* expected : {"\"imported\": true", "\"unfolded\": true", "\"parts\": 1", "\"written\": "})
    EXPECT_NE(json.str().find(expected), std::string::npos) << expected << "\n" << json.str();
  // These globals are saved before loading and restored after it, so whatever the load sets does
  // not carry into other tests.
  const int faceDisplayMode = g_faceDisplayMode;
  const bool autoMerge = g_autoMergeFlaps;
  PMdoc back;
  back.model = new PMmodel(&back);
  ASSERT_EQ(LoadWorkInfoV4(W(out), &back, false), 0);
  g_faceDisplayMode = faceDisplayMode;
  g_autoMergeFlaps = autoMerge;
  EXPECT_TRUE(tvtest::CheckModel(*back.model));
  ASSERT_NE(back.sheet, nullptr);
  EXPECT_TRUE(tvtest::CheckPattern(*back.sheet));
  ASSERT_EQ(back.model->objects.size(), 1u);
  // Ten corners after the round trip show the keyhole face was kept whole.
  EXPECT_EQ(back.model->objects[0]->faces[0]->corners.size(), 10u);
}

// Failures leave the target as it was: a refused model, and a target that cannot be written.
TEST_F(TvdtoolImport, UnfoldFailuresKeepTheTarget) {
  const auto out = folder_.path() / "kept.tvd";
  WriteFile(out, "the older file");
  std::ostringstream refused;
  // A vertex at 1e30 puts the model out of range, so the import is refused before anything is
  // written.
  EXPECT_EQ(RunImportWith({Write("far.obj", "v 0 0 0\nv 1e30 0 0\nv 0 1 0\nf 1 2 3\n").string(), "--unfold", out.string()},
                          refused),
            1);
  EXPECT_NE(refused.str().find("\"imported\": false"), std::string::npos);
  EXPECT_NE(refused.str().find(WideToUtf8(kMsgModelOutOfRange)), std::string::npos) << refused.str();
  EXPECT_EQ(FileBytes(out), "the older file");

  std::ostringstream unwritable;
  // The parent folder does not exist, so the write fails after a successful unfold and no file is
  // left.
  const auto nowhere = folder_.path() / "no such folder" / "x.tvd";
  EXPECT_EQ(RunImportWith({Write("t.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n").string(), "--unfold", nowhere.string()},
                          unwritable),
            1);
  EXPECT_NE(unwritable.str().find("\"unfolded\": false"), std::string::npos) << unwritable.str();
  EXPECT_FALSE(std::filesystem::exists(nowhere));

  std::ostringstream usage;
  // Status 2 marks a usage error: --unfold without a target, or an unknown option.
  EXPECT_EQ(RunImportWith({"m.obj", "--unfold"}, usage), 2);
  EXPECT_EQ(RunImportWith({"m.obj", "--fold", "x.tvd"}, usage), 2);
}

// A refusal the loader says in a message of its own (the model a KML file links is a device, a
// folder or not there; a KMZ that is no archive): the JSON carries the same words, which are
// still shown where messages go.
TEST_F(TvdtoolImport, RefusalsTheLoaderSaysItselfCarryItsWords) {
  // The models folder is created so that the "a folder" case links an existing directory.
  std::filesystem::create_directories(folder_.path() / "models");
  const struct {
    const char* why;
    std::filesystem::path file;
    std::wstring message;
  } cases[] = {
      {"a device", Write("device.kml", tvtest::KmlLinking("/dev/zero")), KmlModelMissingMessage(L"/dev/zero")},
      {"a folder", Write("folder.kml", tvtest::KmlLinking("models")), KmlModelMissingMessage(L"models")},
      {"nothing there", Write("none.kml", tvtest::KmlLinking("none.dae")), KmlModelMissingMessage(L"none.dae")},
      {"no archive", Write("junk.kmz", "not a zip"), L"Error: Failed to unzip"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    // Cleared so each case's recorded texts are checked alone.
    ui_->Clear();
    std::ostringstream out;
    EXPECT_EQ(tvdtool::RunImport(W(c.file), out), 1);
    EXPECT_NE(out.str().find("\"imported\": false"), std::string::npos);
    // The expected text is escaped by ImportJsonString and must be followed directly by a newline.
    EXPECT_NE(out.str().find("\"message\": " + tvdtool::ImportJsonString(c.message) + "\n"), std::string::npos) << out.str();
    // The same words must have been shown exactly once.
    EXPECT_EQ(ui_->texts(), std::vector<std::wstring>{c.message});
  }
}

}  // namespace
