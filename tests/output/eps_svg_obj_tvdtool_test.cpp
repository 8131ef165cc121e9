// "tvdtool eps", "svg" and "obj" from a document file to the exported files: the document is
// read, prepared like an opened one and written by the same exporters.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "OutputFixture.h"
#include "docformat/CSaverWorkInfoV4.h"
#include "export_readers.h"
#include "platform/TempFolder.h"
#include "platform/codepage.h"
#include "support/UiRecorder.h"
#include "tools/tvdtool/cmd_eps.cpp"
#include "tools/tvdtool/cmd_obj.cpp"
#include "tools/tvdtool/cmd_svg.cpp"

namespace fs = std::filesystem;

namespace {

// Copies pointers into the strings so the command gets a writable argv; args is taken by value, so
// those strings live until the command returns.
int RunCommand(int (*command)(int, char**), std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  return command(int(argv.size()), argv.data());
}

TEST(TvdtoolExport, EpsSvgAndObjFromADocumentFile) {
  TempFolder folder("tv_tvdtool_eso");
  const fs::path tvd = folder.path() / "model.tvd";
  {
    outtest::OutputDoc f;
    f.AddSquare(10, 10, 20);
    f.doc->codePage = 932;
    // The commands read the document back from this file, so the save must succeed before any of
    // them runs.
    ASSERT_EQ(SaveWorkInfoV4(Utf8ToWide(tvd.string()), f.doc.get()), 0);
  }
  ScopedUiRecorder ui;
  const fs::path eps = folder.path() / "out.eps", svg = folder.path() / "out.svg";
  const fs::path obj = folder.path() / "out.obj", posed = folder.path() / "posed.obj";
  // The fill option changes only this export; the global flag is expected to be false again once
  // the command returns.
  ASSERT_EQ(RunCommand(tvdtool::RunEps, {tvd.string(), eps.string(), "--no-face-fill"}), 0);
  EXPECT_EQ(exporttest::ReadFile(eps).rfind("%!PS-Adobe-3.0 EPSF-3.0\r\n", 0), 0u);
  EXPECT_FALSE(g_epsNoFaceFill);  // the option lasts for the one file
  ASSERT_EQ(RunCommand(tvdtool::RunSvg, {tvd.string(), svg.string()}), 0);
  EXPECT_NE(exporttest::ReadFile(svg).find("id=\"Lines\""), std::string::npos);
  ASSERT_EQ(RunCommand(tvdtool::RunObj, {tvd.string(), obj.string()}), 0);
  EXPECT_NE(exporttest::ReadFile(obj).find("\r\nf "), std::string::npos);
  // With a pose of 0.5 the OBJ export also writes a material file beside the OBJ, named after it.
  ASSERT_EQ(RunCommand(tvdtool::RunObj, {tvd.string(), posed.string(), "--pose", "0.5"}), 0);
  EXPECT_TRUE(fs::exists(folder.path() / "posed.mtl"));

  // A pose of 2, a pose that is not a number, a missing pose value and a missing output path each
  // end with exit code 2.
  for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
           {tvd.string(), obj.string(), "--pose", "2"}, {tvd.string(), obj.string(), "--pose", "x"},
           {tvd.string(), obj.string(), "--pose"}, {tvd.string()}})
    EXPECT_EQ(RunCommand(tvdtool::RunObj, bad), 2) << bad.size();
  // An unknown option also gives 2, while a document that does not exist gives 1.
  EXPECT_EQ(RunCommand(tvdtool::RunEps, {tvd.string(), eps.string(), "--fill"}), 2);
  EXPECT_EQ(RunCommand(tvdtool::RunSvg, {(folder.path() / "none.tvd").string(), svg.string()}), 1);
}

}  // namespace
