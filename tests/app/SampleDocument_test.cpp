// The bundled sample document (sample_data/sample_house.tvd) is made by this code: a textured
// house of a cube and a roof, unfolded into a pattern on two pages with flaps and two texts,
// written as sub-version 6. The test checks that the committed file opens through the open road
// as that document; with TV_WRITE_SAMPLE set to a path it writes the document there first
// (how the committed file was made).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "app/CModelviewerDoc.h"
#include "core/PMdoc.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
#include "core/mesh/PMmodel.h"
#include "core/mesh/PMobject.h"
#include "core/pattern/TKsheet.h"
#include "core/unfold/CUnfolder.h"
#include "docformat/CSaverWorkInfoV4.h"
#include "platform/codepage.h"
#include "support/DocBuilder.h"
#include "support/PatternBuilder.h"
#include "support/UiRecorder.h"

namespace {

std::unique_ptr<PMdoc> MakeSampleHouse() {
  auto doc = tvtest::MakeDocument();
  PMmodel& model = *doc->model;
  const int wall = tvtest::AddTexturedMaterial(model, L"壁", 128);
  const int roof = tvtest::AddMaterial(model, L"屋根", 0.75f, 0.25f, 0.2f);
  PMobject* body = tvtest::AddCube(model, 1.0);
  body->name = L"家";
  for (PMface* f : body->faces) {
    f->material = wall;
    const double uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (std::size_t i = 0; i < f->corners.size() && i < 4; ++i) {
      f->corners[i]->u = uv[i][0];
      f->corners[i]->v = uv[i][1];
    }
  }
  // A roof: a square pyramid standing on the cube's top.
  PMobject* top = tvtest::AddMeshObject(
      model, {{0, 1, 0}, {1, 1, 0}, {1, 1, 1}, {0, 1, 1}, {0.5, 1.6, 0.5}},
      {{0, 4, 1}, {1, 4, 2}, {2, 4, 3}, {3, 4, 0}, {0, 1, 2, 3}}, L"屋根");
  for (PMface* f : top->faces) f->material = roof;
  tvtest::FinishModel(model);
  doc->patternScale = 35.0;
  doc->author = L"Tavelund";
  doc->comment = L"サンプルの家: 壁はテクスチャ付き、屋根は単色です。";
  {
    tvtest::InstalledDocument installed(doc.get());
    CUnfolder unfolder;
    doc->sheet = unfolder.Unfold(*doc);
  }
  TKsheet* sheet = doc->sheet;
  // Shelves of parts: the walls on the first page, the roof on the second one below it.
  sheet->UpdateBounds(true, doc->bDrawFlap);
  auto shelve = [&](const PMobject* object, double top) {
    double x = 0, y = top, rowHeight = 0;
    for (TKpart* p : sheet->parts) {
      if (p->sourceObject != object) continue;
      if (x > 0 && x + p->width > 175) {
        x = 0;
        y += rowHeight + 6;
        rowHeight = 0;
      }
      p->Move(x - p->x, y - p->y);
      x += p->width + 6;
      rowHeight = std::max(rowHeight, p->height);
    }
  };
  shelve(body, 10);
  shelve(top, 285);
  auto addText = [&](double x, double y, const std::wstring& line, int size) {
    auto* t = new TKstring;
    t->font = L"ＭＳ ゴシック";
    t->size = size;
    t->lines = {line};
    t->x = x;
    t->y = y;
    t->width = line.size() * size * 0.4;
    t->height = size * 0.45;
    sheet->texts.push_back(t);
  };
  // The page titles stand right of the filled square the cutter marks put in each page's
  // top-left corner.
  addText(10, 0, L"サンプルの家 (1/2)", 14);
  addText(10, 275, L"屋根 (2/2)", 14);
  doc->UpdatePageCount(true);
  return doc;
}

TEST(SampleDocument, CommittedSampleOpensAsTheHouse) {
  ScopedUiRecorder ui;
  const std::filesystem::path committed = std::filesystem::weakly_canonical(__FILE__).parent_path().parent_path().parent_path() / "sample_data" / "sample_house.tvd";
  if (const char* out = std::getenv("TV_WRITE_SAMPLE"); out && *out) {
    auto doc = MakeSampleHouse();
    ASSERT_EQ(SaveWorkInfoV4(Utf8ToWide(out), doc.get()), 0);
  }
  g_pmdoc = new PMdoc;
  PMdoc* startup = g_pmdoc;
  CModelviewerDoc hub;
  hub.OpenFile(Utf8ToWide(committed.string()));
  ASSERT_NE(g_pmdoc, startup) << testing::PrintToString(ui->texts());
  EXPECT_TRUE(ui->texts().empty()) << testing::PrintToString(ui->texts());
  ASSERT_NE(g_pmdoc->sheet, nullptr);
  EXPECT_EQ(g_pmdoc->model->objects.size(), 2u);
  EXPECT_EQ(g_pmdoc->model->CountFaces(false), 11);
  EXPECT_NE(g_pmdoc->model->materials.at(0)->sourceImage, nullptr);
  EXPECT_EQ(g_pmdoc->sheet->texts.size(), 2u);
  g_pmdoc->UpdatePageCount(true);
  EXPECT_EQ(g_pmdoc->pageColumns * g_pmdoc->pageRows, 2);
  // No title lies under the filled registration square (5 mm, at the default distances from
  // the paper's top-left corner) of the page it is printed on.
  {
    const CPaper& paper = g_pmdoc->paper;
    const double pw = paper.GetWidth() - 2.0 * paper.marginSide, ph = paper.GetHeight() - 2.0 * paper.marginTop;
    const double squareLeft = 15.9, squareTop = 15.9, squareSide = 5;
    for (const TKstring* t : g_pmdoc->sheet->texts) {
      const double column = std::floor(t->x / pw), row = std::floor(t->y / ph);
      const double left = paper.marginSide + t->x - column * pw, top = paper.marginTop + t->y - row * ph;
      const bool apart = left >= squareLeft + squareSide || top >= squareTop + squareSide ||
                         left + t->width <= squareLeft || top + t->height <= squareTop;
      EXPECT_TRUE(apart) << WideToUtf8(t->lines.front());
    }
  }
  bool flaps = false;
  for (TKpart* p : g_pmdoc->sheet->parts)
    for (PMface* f : p->faces)
      for (PMhalfedge* h : f->corners) flaps = flaps || h->flap.present;
  EXPECT_TRUE(flaps);
}

}  // namespace
