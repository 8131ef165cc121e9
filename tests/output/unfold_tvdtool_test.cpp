// "tvdtool unfold": a document whose model has no pattern, or an old pattern, comes out as a
// sub-version 6 document holding a freshly unfolded pattern of the whole model.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/PMdoc.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMmodel.h"
#include "core/mesh/PMobject.h"
#include "core/pattern/TKelement.h"
#include "core/pattern/TKsheet.h"
#include "docformat/CSaverWorkInfoV4.h"
#include "platform/TempFolder.h"
#include "platform/codepage.h"
#include "support/DocBuilder.h"
#include "support/PatternChecker.h"
#include "support/UiRecorder.h"
#include "tools/tvdtool/InfoCommand.h"
#include "tools/tvdtool/cmd_unfold.cpp"

namespace fs = std::filesystem;

namespace {

// args is taken by value so the strings that argv points into live until RunUnfold returns; no
// program name is added in front.
int RunUnfoldWith(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  return tvdtool::RunUnfold(int(argv.size()), argv.data());
}

// A cube and a tetrahedron, the second hidden, are saved with a sub-version 4 saver and then
// unfolded.
TEST(TvdtoolUnfold, WritesTheModelUnfolded) {
  TempFolder folder("tv_tvdtool_unfold");
  const fs::path in = folder.path() / "model.tvd", out = folder.path() / "unfolded.tvd";
  {
    auto doc = tvtest::MakeDocument();
    tvtest::AddCube(*doc->model, 3.0);
    tvtest::AddTetrahedron(*doc->model, 2.0);
    doc->model->objects[1]->visible = false;  // unfolding shows every object
    tvtest::FinishModel(*doc->model);
    doc->patternScale = 10.0;
    doc->codePage = 932;
    ASSERT_EQ(SaveWorkInfoV4(Utf8ToWide(in.string()), doc.get()), 0);
  }
  ScopedUiRecorder ui;
  ASSERT_EQ(RunUnfoldWith({in.string(), out.string()}), 0);
  // The model is created before opening, because OpenDocument fills the document it is given.
  PMdoc back;
  back.model = new PMmodel(&back);
  const tvdtool::OpenResult opened = tvdtool::OpenDocument(Utf8ToWide(out.string()), back);
  ASSERT_EQ(opened.result, 0);
  EXPECT_EQ(opened.subVersion, 6);
  ASSERT_NE(back.sheet, nullptr);
  EXPECT_TRUE(tvtest::CheckPattern(*back.sheet));
  // One part per object, so the hidden tetrahedron was unfolded too.
  EXPECT_EQ(back.sheet->parts.size(), 2u);
  std::size_t faces = 0;
  for (const TKpart* p : back.sheet->parts) faces += p->faces.size();
  // Six cube faces plus four tetrahedron faces.
  EXPECT_EQ(faces, 10u);
  EXPECT_GT(back.sheet->scale, 0.0);

  // Unfolding the result again replaces its pattern.
  ASSERT_EQ(RunUnfoldWith({out.string(), out.string()}), 0);
  // A missing output argument returns 2, while an input file that does not exist returns 1.
  EXPECT_EQ(RunUnfoldWith({in.string()}), 2);
  EXPECT_EQ(RunUnfoldWith({(folder.path() / "none.tvd").string(), out.string()}), 1);
}

}  // namespace
