// The import budget on the import road: a loader runs with it in progress, and a count that runs
// out refuses the import with the generic message and a line naming the count, and says so on
// the console line; a model within the budget reads as it always has.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "ImportTestSupport.h"
#include "TextImportSupport.h"
#include "core/ImportBudget.h"
#include "core/mesh/PMobject.h"
#include "importers/MeshAppend.h"
#include "platform/ConsoleLine.h"
#include "platform/StringTable.h"

using namespace imptest;

namespace {

class ImportBudgetRoad : public ImportTest {
 protected:
  void SetUp() override {
    console_ = std::tmpfile();
    previous_ = SetConsoleStream(console_);
  }
  void TearDown() override {
    SetConsoleStream(previous_ == stdout ? nullptr : previous_);
    std::fclose(console_);
  }
  std::string Console() {
    std::fflush(console_);
    std::rewind(console_);
    std::string s;
    for (int c; (c = std::fgetc(console_)) != EOF;) s += static_cast<char>(c);
    return s;
  }
  std::FILE* console_ = nullptr;
  std::FILE* previous_ = nullptr;
};

const std::vector<std::array<float, 9>> kThreeTriangles = {
    {0, 0, 0, 1, 0, 0, 0, 1, 0},
    {1, 0, 0, 1, 1, 0, 0, 1, 0},
    {1, 0, 0, 2, 0, 0, 1, 1, 0},
};

ImportBudgetSizes Sizes(std::uint64_t faces) {
  ImportBudgetSizes s = kImportBudgetSizes;
  s.faces = faces;
  return s;
}

TEST_F(ImportBudgetRoad, ACountRunningOutRefusesTheImportNamingIt) {
  const auto path = Write("three.stl", StlBinary(kThreeTriangles));
  ImportBudget budget(Sizes(2));
  ImportBudgetScope scope(budget);
  const ModelReadResult r = ReadModelFile(W(path));
  EXPECT_EQ(r.doc, nullptr);
  EXPECT_EQ(r.status, -1);
  ASSERT_TRUE(r.exhausted);
  EXPECT_EQ(*r.exhausted, ImportCount::Faces);
  EXPECT_EQ(r.message, ImportRefusalMessage(ImportCount::Faces, 2));
  // The generic message first, then the line that tells a file too large from a damaged one.
  EXPECT_EQ(r.message.rfind(LoadResString(113), 0), 0u);
  EXPECT_NE(r.message.find(L"面の数"), std::wstring::npos);
  const std::string console = Console();
  EXPECT_NE(console.find(ImportBudgetConsoleText(ImportCount::Faces, 2)), std::string::npos) << console;
  EXPECT_NE(console.find("three.stl"), std::string::npos) << console;
  EXPECT_TRUE(ui_->messages().empty());  // the road's caller shows the message
}

TEST_F(ImportBudgetRoad, AModelThatFitsExactlyReadsAsWithoutABudget) {
  const auto path = Write("three.stl", StlBinary(kThreeTriangles));
  const ModelReadResult plain = ReadModelFile(W(path));
  ASSERT_NE(plain.doc, nullptr);
  ImportBudget budget(Sizes(3));
  ImportBudgetScope scope(budget);
  const ModelReadResult r = ReadModelFile(W(path));
  ASSERT_NE(r.doc, nullptr) << WideToUtf8(r.message);
  EXPECT_FALSE(r.exhausted);
  EXPECT_EQ(budget.used(ImportCount::Faces), 3u);
  EXPECT_EQ(r.doc->model->CountFaces(false), plain.doc->model->CountFaces(false));
  EXPECT_TRUE(Console().empty());
}

// Loaders standing for what a real one may do with the budget.
int MakesTwoObjects(std::wstring, PMdoc* doc) {
  AppendObject(doc->model);
  AppendObject(doc->model);
  return kImportOk;
}
int SwallowsTheRefusal(std::wstring, PMdoc* doc) {
  try {
    MakesTwoObjects(L"", doc);
  } catch (const ImportBudgetExceeded&) {
  }
  return kImportOk;
}
int PictureRefusedInTheDecoder(std::wstring, PMdoc*) {
  return ApproveImportTexturePixels(std::uint64_t{1} << 40) ? kImportOk : kImportOk;
}
int ReportsItsOwnFailureAfterTheRefusal(std::wstring path, PMdoc* doc) {
  SwallowsTheRefusal(path, doc);
  return kImportReported;
}

TEST_F(ImportBudgetRoad, TheRefusalStandsWhateverTheLoaderReturned) {
  const struct {
    const char* why;
    ModelLoaderEntry loader;
    ImportCount count;
  } cases[] = {
      {"thrown through the loader", MakesTwoObjects, ImportCount::Objects},
      {"caught by the loader", SwallowsTheRefusal, ImportCount::Objects},
      {"a picture the decoder was not allowed to keep", PictureRefusedInTheDecoder, ImportCount::TexturePixels},
      {"a loader that then reports a failure of its own", ReportsItsOwnFailureAfterTheRefusal, ImportCount::Objects},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    ImportBudgetSizes sizes = kImportBudgetSizes;
    sizes.objects = 1;
    ImportBudget budget(sizes);
    ImportBudgetScope scope(budget);
    auto doc = tvtest::NewImportDoc();
    std::wstring message;
    std::optional<ImportCount> exhausted;
    EXPECT_EQ(RunImportLoader(c.loader, L"m.x", doc.get(), false, message, &exhausted), -1);
    ASSERT_TRUE(exhausted);
    EXPECT_EQ(*exhausted, c.count);
    EXPECT_EQ(message, LoadResString(113) + L"\n" + budget.RefusalLine(c.count));
    EXPECT_NE(message.find(L"大きすぎます"), std::wstring::npos);
  }
}

TEST_F(ImportBudgetRoad, EveryImportHasABudgetOfItsOwn) {
  // Without a budget of the caller's, the road opens one of its own sizes for each import, and
  // none is left in progress after it.
  std::wstring message;
  auto doc = tvtest::NewImportDoc();
  EXPECT_EQ(RunImportLoader(MakesTwoObjects, L"m.x", doc.get(), false, message), kImportOk);
  EXPECT_EQ(CurrentImportBudget(), nullptr);
  const auto path = Write("three.stl", StlBinary(kThreeTriangles));
  EXPECT_NE(ReadModelFile(W(path)).doc, nullptr);
  EXPECT_NE(ReadModelFile(W(path)).doc, nullptr);
}

}  // namespace
