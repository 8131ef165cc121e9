// The pattern bitmap exports with a scripted user interface: the questions and their Cancel,
// the per-page and tiled file names, files read back with their pixel sizes, sizes the drawing
// layer refuses, and the texture bitmap's change to the model kept only once its file exists.

#include <gtest/gtest.h>

#include <wx/image.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <utility>
#include <vector>

#include "app/BitmapExportCommands.h"
#include "app/CommandDispatcher.h"
#include "core/PMdoc.h"
#include "core/Settings.h"
#include "core/Undo.h"
#include "core/pattern/EdgeClassification.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
#include "core/mesh/PMmodel.h"
#include "core/mesh/PMobject.h"
#include "core/pattern/TKsheet.h"
#include "output/PageList.h"
#include "output/PatternBitmap.h"
#include "platform/gdi/Bitmap.h"
#include "platform/StringTable.h"
#include "platform/TempFolder.h"
#include "platform/codepage.h"
#include "support/DocBuilder.h"
#include "support/PatternBuilder.h"
#include "support/UiRecorder.h"

namespace fs = std::filesystem;

namespace {

// Fills a string-table pattern with one integer, so expected messages are built the same way the
// code builds them.
std::wstring Formatted(unsigned id, int a) {
  wchar_t buffer[512];
  std::swprintf(buffer, 512, LoadResString(id).c_str(), a);
  return buffer;
}

std::wstring Formatted(unsigned id, int a, int b) {
  wchar_t buffer[512];
  std::swprintf(buffer, 512, LoadResString(id).c_str(), a, b);
  return buffer;
}

// Width and height of an image file as wx reads it; (0, 0) when it cannot be read.
std::pair<int, int> ImageSize(const fs::path& path) {
  wxImage image;
  if (!image.LoadFile(wxString::FromUTF8(path.string()))) return {0, 0};
  return {image.GetWidth(), image.GetHeight()};
}

// Everything of the model and undo lists the texture bitmap may change.
struct ModelState {
  // Holds pointers and copies of the undo lists. Equality compares pointer identity, so any
  // replaced material or snapshot shows up as a difference.
  std::vector<PMmaterial*> materials;
  std::vector<int> faceMaterials;
  std::vector<std::pair<double, double>> uv;
  std::list<LayoutSnapshot*> layoutUndo, layoutRedo;
  std::list<ModelSnapshot*> modelUndo, modelRedo;
  PMmaterial* highlighted = nullptr;

  static ModelState Of(const PMdoc& doc) {
    ModelState s;
    s.materials = doc.model->materials;
    for (PMobject* o : doc.model->objects)
      for (PMface* f : o->faces) {
        s.faceMaterials.push_back(f->material);
        // One (u, v) pair per corner, in face order, so both a moved coordinate and a reordered
        // face are caught.
        for (PMhalfedge* c : f->corners) s.uv.emplace_back(c->u, c->v);
      }
    s.layoutUndo = doc.layoutUndo;
    s.layoutRedo = doc.layoutRedo;
    s.modelUndo = doc.modelUndo;
    s.modelRedo = doc.modelRedo;
    s.highlighted = doc.model->highlightedMaterial;
    return s;
  }
  bool operator==(const ModelState&) const = default;
};

// Fixture: a two-face strip laid out on the sheet, with two coloured materials, distinct texture
// coordinates, a highlighted material and filled undo lists. The export hooks count each call and
// record what they are given.
struct BitmapExportTest : ::testing::Test {
  TempFolder dir{"bitmap_export"};
  std::unique_ptr<PMdoc> doc = tvtest::MakeDocument();
  tvtest::InstalledDocument installed{doc.get()};
  ScopedUiRecorder ui;
  BitmapExportHooks hooks;
  // Counters for how often the size question, the texture-settings hide, the modified flag and the
  // view update were called.
  int sizeQuestions = 0, hidden = 0, modified = 0;
  std::vector<int> hints;
  // The size the scripted dialog answers with; {0, 0} cancels it.
  int answerWidth = 100, answerHeight = 0;

  BitmapExportTest() {
    // Registers the image save handlers, which the filter string and every written file depend on.
    RegisterImageSaveHandlers();
    PMobject* strip = tvtest::AddOpenStrip(*doc->model, 2);
    tvtest::LayOutObject(*doc, strip, {0, 0}, tvtest::PlanarLayout(10, 10, 30));
    doc->sheet->UpdateBounds(true);
    ClassifyPatternEdges(doc->sheet);
    doc->UpdatePageCount(true);
    // The stem of this path, "My Model", becomes the default file name offered.
    doc->path = L"/somewhere/My Model.tvd";
    // Red and blue faces.
    for (int i = 0; i < 2; ++i) doc->model->materials.push_back(new PMmaterial);
    doc->model->materials[0]->SetColor(1, 0, 0);
    doc->model->materials[1]->SetColor(0, 0, 1);
    // k increases across all corners, so faces alternate between material 0 and 1. The corners get
    // u = 0.125, 0.25, … with v = -1, values any reset of the coordinates is bound to change.
    int k = 0;
    for (PMface* f : strip->faces) {
      f->material = k % 2;
      for (PMhalfedge* c : f->corners) {
        c->u = 0.125 * ++k;
        c->v = -1.0;
      }
    }
    doc->model->highlightedMaterial = doc->model->materials[1];
    // Two layout snapshots and one model snapshot, so the texture export can be seen to cut the
    // undo lists back.
    doc->PushLayoutUndo(0);
    doc->PushLayoutUndo(0);
    doc->PushModelUndo();
    hooks.document = [this] { return doc.get(); };
    // Returning false acts as Cancel when answerWidth is 0. With no height given, the width is
    // typed into the fields so they derive the height from the pattern. Otherwise both values are
    // set directly.
    hooks.askSize = [this](BitmapSizeFields& f) {
      ++sizeQuestions;
      if (answerWidth == 0) return false;
      if (answerHeight == 0) {
        f.OnWidthText(std::to_wstring(answerWidth));
      } else {
        f.width = answerWidth;
        f.height = answerHeight;
      }
      return true;
    };
    hooks.hideTextureSettings = [this] { ++hidden; };
    hooks.setModified = [this] { ++modified; };
    hooks.updateAllViews = [this](int hint) { hints.push_back(hint); };
  }
  std::wstring Path(const std::string& name) { return Utf8ToWide((dir.path() / name).string()); }
  // Sorted, so comparisons do not depend on the order the directory is listed in.
  std::vector<std::string> Files() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path())) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(BitmapExportTest, SaveDialogOffersTheRegisteredImageTypes) {
  EXPECT_EQ(BuildImageSaveFilter(),
            L"BMP ファイル (*.bmp)|*.bmp|PNG ファイル (*.png)|*.png|JPEG ファイル (*.jpeg)|*.jpeg|"
            L"TIFF ファイル (*.tiff)|*.tiff||");
  // An empty file answer cancels the file question, so nothing is written.
  ui->QueueFile(L"");
  ExportSingleBMP(doc.get(), 5, 5, hooks);
  ASSERT_EQ(ui->fileRequests().size(), 1u);
  const FileChooserRequest& r = ui->fileRequests()[0];
  EXPECT_TRUE(r.save);
  EXPECT_TRUE(r.overwritePrompt);
  EXPECT_TRUE(r.addFilterExtension);
  EXPECT_EQ(r.filter, BuildImageSaveFilter());
  EXPECT_EQ(r.defaultExtension, L"bmp");
  EXPECT_EQ(r.defaultName, L"My Model");
  EXPECT_EQ(r.title, L"単一のBMPファイルに展開図を出力する");
  EXPECT_TRUE(Files().empty());
}

TEST_F(BitmapExportTest, OnePageFileEachNamedByItsNumber) {
  // A second column of pages: a strip across the first page's right border.
  PMobject* strip = tvtest::AddOpenStrip(*doc->model, 3);
  // Printable page area: the paper less its side and top margins on both sides.
  const double pw = doc->paper.GetWidth() - 2.0 * doc->paper.marginSide;
  const double ph = doc->paper.GetHeight() - 2.0 * doc->paper.marginTop;
  // The strip starts 15 units short of the printable width, so it crosses into a second column of
  // pages.
  tvtest::LayOutObject(*doc, strip, {0, 0, 0}, tvtest::PlanarLayout(10, pw - 15, 60));
  doc->sheet->UpdateBounds(true);
  doc->UpdatePageCount(true);

  ui->QueueResult(IDOK);
  // The upper-case extension is given. The page files come out as lower-case ".png", numbered with
  // three digits from 001.
  ui->QueueFile(Path("Page.PNG"));
  ExportPageBMPs(doc.get(), hooks);
  ASSERT_GE(g_printPageCount, 2);
  ASSERT_EQ(ui->fileRequests().size(), 1u);
  // The page series asks no overwrite question in the file chooser. The existing first page is
  // asked about separately, as the next test shows.
  EXPECT_FALSE(ui->fileRequests()[0].overwritePrompt);
  ASSERT_EQ(ui->messages().size(), 1u);
  EXPECT_EQ(ui->messages()[0].text, LoadResString(303));
  EXPECT_EQ(ui->messages()[0].type, MB_OKCANCEL | MB_ICONINFORMATION);
  // Height follows the page's proportions from the width of 100, rounded. For a printable area of
  // 180 by 267, it is int(148.33 + 0.5) = 148.
  const int h = static_cast<int>(100 * ph / pw + 0.5);
  ASSERT_EQ(Files().size(), std::size_t(g_printPageCount));
  for (int n = 1; n <= g_printPageCount; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "Page_%03d.png", n);
    EXPECT_EQ(ImageSize(dir.path() / name), std::make_pair(100, h)) << name;
  }
  // Every wait cursor shown during the export was taken down again.
  EXPECT_EQ(ui->waitCursorDepth(), 0);
}

TEST_F(BitmapExportTest, PageFilesAskBeforeReplacingTheFirstPage) {
  // Cancel of the note: no file question.
  ui->QueueResult(IDCANCEL);
  ExportPageBMPs(doc.get(), hooks);
  EXPECT_TRUE(ui->fileRequests().empty());

  ui->Clear();
  ui->QueueResult(IDOK);
  ui->QueueFile(Path("p.bmp"));
  ExportPageBMPs(doc.get(), hooks);
  ASSERT_EQ(Files(), std::vector<std::string>{"p_001.bmp"});
  EXPECT_EQ(ui->messages().size(), 1u);  // the note only

  // The first page's file exists: No keeps it as it was.
  fs::resize_file(dir.path() / "p_001.bmp", 3);
  ui->Clear();
  ui->QueueResult(IDOK);
  ui->QueueResult(IDNO);
  ui->QueueFile(Path("p.bmp"));
  ExportPageBMPs(doc.get(), hooks);
  ASSERT_EQ(ui->messages().size(), 2u);
  EXPECT_EQ(ui->messages()[1].text, LoadResString(343));
  // Only the button set is compared, not the icon bits.
  EXPECT_EQ(ui->messages()[1].type & MB_TYPEMASK, unsigned(MB_YESNO));
  EXPECT_EQ(fs::file_size(dir.path() / "p_001.bmp"), 3u);

  ui->Clear();
  ui->QueueResult(IDOK);
  ui->QueueResult(IDYES);
  ui->QueueFile(Path("p.bmp"));
  ExportPageBMPs(doc.get(), hooks);
  EXPECT_GT(fs::file_size(dir.path() / "p_001.bmp"), 3u);
}

TEST_F(BitmapExportTest, PageTooLargeToDrawIsSaidNotCrashed) {
  // Only the width is given, so the height comes from the page proportions.
  answerWidth = 20000;  // about 20000 x 28000 pixels: more than the drawing layer holds
  ui->QueueResult(IDOK);
  ui->QueueFile(Path("big.png"));
  ExportPageBMPs(doc.get(), hooks);
  // The first text is the note about the export, and the second is the failure report.
  ASSERT_EQ(ui->texts().size(), 2u);
  EXPECT_EQ(ui->texts()[1], Formatted(328, 3));
  EXPECT_TRUE(Files().empty());
}

TEST_F(BitmapExportTest, WholePatternInTilesNamedByColumnAndRow) {
  struct Case {
    int width, height;
    std::vector<std::pair<std::string, std::pair<int, int>>> files;
    int columns, rows;
  };
  const Case cases[] = {
      {10001, 12, {{"t_(00_00).png", {5000, 12}}, {"t_(01_00).png", {5000, 12}}, {"t_(02_00).png", {1, 12}}}, 3, 1},
      {12, 5001, {{"t_(00_00).png", {12, 5000}}, {"t_(00_01).png", {12, 1}}}, 1, 2},
      {120, 60, {{"t.PNG", {120, 60}}}, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.files.front().first);
    // Empties the folder, so each case sees only its own files.
    for (const auto& e : fs::directory_iterator(dir.path())) fs::remove(e.path());
    ui->Clear();
    answerWidth = c.width;
    answerHeight = c.height;
    ui->QueueFile(Path("t.PNG"));
    ExportSingleBMP(doc.get(), 5, 5, hooks);
    std::vector<std::string> expected;
    for (const auto& f : c.files) {
      expected.push_back(f.first);
      EXPECT_EQ(ImageSize(dir.path() / f.first), f.second) << f.first;
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Files(), expected);
    if (c.files.size() > 1) {
      ASSERT_EQ(ui->messages().size(), 1u);
      EXPECT_EQ(ui->messages()[0].text, Formatted(395, c.columns, c.rows));
      EXPECT_EQ(ui->messages()[0].type, MB_OK | MB_ICONINFORMATION);
    } else {
      EXPECT_TRUE(ui->messages().empty());
    }
  }
}

// The tiles side by side are the bitmap the whole pattern gives at once.
TEST_F(BitmapExportTest, TilesJoinToTheWholeBitmap) {
  answerWidth = 10001;
  answerHeight = 24;
  ui->QueueFile(Path("t.png"));
  ExportSingleBMP(doc.get(), 5, 5, hooks);
  const std::optional<SheetBox> box = PatternBitmapBox(*doc);
  ASSERT_TRUE(box);
  // The same pattern box and 5-pixel borders as the export, rendered as one bitmap to compare
  // against.
  const std::optional<gdi::Bitmap> whole = RenderPatternBitmap(*doc, *box, 10001, 24, 5, 5);
  ASSERT_TRUE(whole);
  int compared = 0, differing = 0, dark = 0;
  for (int j = 0; j < 3; ++j) {
    char name[32];
    std::snprintf(name, sizeof name, "t_(%02d_00).png", j);
    wxImage tile;
    ASSERT_TRUE(tile.LoadFile(wxString::FromUTF8((dir.path() / name).string()))) << name;
    for (int y = 0; y < tile.GetHeight(); ++y)
      for (int x = 0; x < tile.GetWidth(); ++x) {
        // Tile j starts at column j × 5000 of the whole bitmap.
        const gdi::GdiColor c = whole->GetPixel(j * 5000 + x, y);
        // The drawing layer's colour holds red in the low byte and blue in the third.
        const int r = c & 0xff, g = (c >> 8) & 0xff, b = (c >> 16) & 0xff;
        ++compared;
        // A pixel counts as differing only when some channel is off by more than 8.
        if (std::abs(r - tile.GetRed(x, y)) > 8 || std::abs(g - tile.GetGreen(x, y)) > 8 ||
            std::abs(b - tile.GetBlue(x, y)) > 8)
          ++differing;
        if (tile.GetGreen(x, y) < 128) ++dark;
      }
  }
  EXPECT_EQ(compared, 10001 * 24);
  EXPECT_GT(dark, compared / 4);  // the red and blue faces and the outline are in the picture
  // Fewer than one in a thousand pixels may differ.
  EXPECT_LT(differing, compared / 1000);
}

TEST_F(BitmapExportTest, WholePatternFailures) {
  // Too small for its 5-pixel borders: said before any file is asked for.
  answerWidth = 10;
  answerHeight = 40;
  // The size is rejected before the file question, so no file is asked for.
  ExportSingleBMP(doc.get(), 5, 5, hooks);
  EXPECT_TRUE(ui->fileRequests().empty());
  ASSERT_EQ(ui->texts().size(), 1u);
  EXPECT_EQ(ui->texts()[0], Formatted(199, 50000));

  // A folder that does not exist: said once, nothing written.
  ui->Clear();
  answerWidth = 10001;
  answerHeight = 12;
  ui->QueueFile(Path("missing/t.png"));
  ExportSingleBMP(doc.get(), 5, 5, hooks);
  ASSERT_EQ(ui->texts().size(), 2u);
  // The bad folder is reported once, after the note-free whole-pattern path, so it is the second
  // text.
  EXPECT_EQ(ui->texts()[1], Formatted(328, 7));

  // Cancel of the size question: nothing else asked.
  ui->Clear();
  // Both exports ask the size first. Cancelling there leaves no message, no file question and no
  // file.
  answerWidth = 0;
  ExportSingleBMP(doc.get(), 5, 5, hooks);
  ExportPageBMPs(doc.get(), hooks);
  EXPECT_TRUE(ui->messages().empty());
  EXPECT_TRUE(ui->fileRequests().empty());
  EXPECT_TRUE(Files().empty());
}

TEST_F(BitmapExportTest, TextureBitmapLeavesEverythingOnCancelOrFailure) {
  const ModelState before = ModelState::Of(*doc);
  struct Step {
    const char* name;
    int note;          // answer to the note
    int width;         // size answer, 0 cancels
    int height;
    std::string file;  // "" cancels the file question
    std::wstring said; // the failure message, if any
  };
  const Step steps[] = {
      {"note cancelled", IDCANCEL, 100, 0, "x.png", L""},
      {"size cancelled", IDOK, 0, 0, "x.png", L""},
      {"file cancelled", IDOK, 100, 0, "", L""},
      {"unwritable", IDOK, 100, 0, "missing/x.png", Formatted(328, 7)},
      {"no encoder", IDOK, 100, 0, "x.gif", Formatted(328, 7)},
      {"too large to draw", IDOK, 40000, 40000, "x.png", Formatted(328, 3)},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    ui->Clear();
    hints.clear();
    ui->QueueResult(s.note);
    answerWidth = s.width;
    answerHeight = s.height;
    ui->QueueFile(s.file.empty() ? L"" : Path(s.file));
    OnExportTextureBmp(doc.get(), hooks);
    // Nothing in the model or the undo lists changed, pointers included.
    EXPECT_TRUE(ModelState::Of(*doc) == before);
    EXPECT_TRUE(Files().empty());
    EXPECT_EQ(modified, 0);
    EXPECT_TRUE(hints.empty());
    EXPECT_TRUE(ui->refreshes().empty());
    const std::vector<std::wstring> texts = ui->texts();
    ASSERT_FALSE(texts.empty());
    // Every step shows the note first, with OK and Cancel.
    EXPECT_EQ(texts[0], LoadResString(301));
    EXPECT_EQ(ui->messages()[0].type, MB_OKCANCEL | MB_ICONINFORMATION);
    if (s.said.empty()) {
      EXPECT_EQ(texts.size(), 1u);
    } else {
      ASSERT_EQ(texts.size(), 2u);
      EXPECT_EQ(texts[1], s.said);
    }
  }
  // The first three steps stop before the last question. Only the unwritable, no-encoder and
  // too-large steps get as far as hiding the texture settings, which makes 3.
  EXPECT_EQ(hidden, 3);  // only once every question was answered
}

TEST_F(BitmapExportTest, TextureBitmapWrittenThenModelReset) {
  const ModelState before = ModelState::Of(*doc);
  ui->QueueResult(IDOK);
  answerWidth = 300;
  ui->QueueFile(Path("texture.png"));
  OnExportTextureBmp(doc.get(), hooks);
  wxImage image;
  ASSERT_TRUE(image.LoadFile(wxString::FromUTF8((dir.path() / "texture.png").string())));
  EXPECT_EQ(image.GetWidth(), 300);
  // A width of 300 on the 20 by 10 pattern gives 300 × 10 / 20 = 150.
  EXPECT_EQ(image.GetHeight(), 150);  // the 20 x 10 mm pattern, no borders
  // Drawn with the new plain material: no face keeps its red or blue.
  for (int x : {75, 225}) {
    SCOPED_TRACE(x);
    EXPECT_GT(image.GetGreen(x, 75), 128);
    EXPECT_EQ(image.GetRed(x, 75), image.GetBlue(x, 75));
  }
  EXPECT_EQ(ui->texts().size(), 1u);

  // One new plain material, every face on it, texture coordinates across the bitmap.
  ASSERT_EQ(doc->model->materials.size(), 1u);
  // The single material is new: it is none of the pointers held before.
  for (PMmaterial* old : before.materials) EXPECT_NE(doc->model->materials[0], old);
  EXPECT_FALSE(doc->model->materials[0]->sourceImage);
  EXPECT_EQ(doc->model->highlightedMaterial, nullptr);
  for (PMobject* o : doc->model->objects)
    for (PMface* f : o->faces) {
      EXPECT_EQ(f->material, 0);
      for (PMhalfedge* c : f->corners) {
        EXPECT_GE(c->u, 0.0);
        EXPECT_LE(c->u, 1.0);
        EXPECT_GE(c->v, 0.0);
        EXPECT_LE(c->v, 1.0);
      }
    }
  // The undo lists start again from this state.
  EXPECT_EQ(doc->layoutUndo.size(), 1u);
  EXPECT_TRUE(doc->layoutRedo.empty());
  EXPECT_TRUE(doc->modelUndo.empty());
  EXPECT_EQ(hidden, 1);
  EXPECT_EQ(modified, 1);
  // Exactly one view update with hint 0, one material list refresh, and one modified mark.
  EXPECT_EQ(hints, std::vector<int>{0});
  EXPECT_EQ(ui->refreshes(), std::vector<UiRefresh>{UiRefresh::MaterialList});
  EXPECT_EQ(ui->waitCursorDepth(), 0);
}

// With the overlap band painted the bitmap shows the widened box, and the texture coordinates
// are measured in that same box, so the texture lies on the faces where they were drawn.
TEST_F(BitmapExportTest, TextureCoordinatesMatchTheWidenedBox) {
  // The settings are reset before and after, so the changed flap height cannot leak into other
  // tests.
  SetSettingsToDefaults();
  doc->overlapPaint = true;
  iVirtualFlapHeightMM = 2.0;
  ui->QueueResult(IDOK);
  answerWidth = 240;
  ui->QueueFile(Path("texture.bmp"));
  OnExportTextureBmp(doc.get(), hooks);
  SetSettingsToDefaults();
  // The 20 by 10 pattern widened by 2 on every side is 24 by 14. At 240 pixels wide, that makes
  // 140 high.
  EXPECT_EQ(ImageSize(dir.path() / "texture.bmp"), std::make_pair(240, 140));  // 24 x 14 mm
  double minU = 1, maxU = 0, minV = 1, maxV = 0;
  for (PMobject* o : doc->model->objects)
    for (PMface* f : o->faces)
      for (PMhalfedge* c : f->corners) {
        minU = std::min(minU, c->u), maxU = std::max(maxU, c->u);
        minV = std::min(minV, c->v), maxV = std::max(maxV, c->v);
      }
  // The faces span 2 to 22 of the 24 across and 2 to 12 of the 14 down, so u runs from 2/24 to
  // 22/24 and v from 2/14 to 12/14.
  EXPECT_NEAR(minU, 2.0 / 24, 1e-9);
  EXPECT_NEAR(maxU, 22.0 / 24, 1e-9);
  EXPECT_NEAR(minV, 2.0 / 14, 1e-9);
  EXPECT_NEAR(maxV, 12.0 / 14, 1e-9);
}

TEST_F(BitmapExportTest, CommandsConnectedAndQuietWithoutPattern) {
  CommandTarget frame(CmdOwner::Frame);
  ConnectBitmapExportCommands(frame, hooks);
  EXPECT_TRUE(frame.Handles(32896u));
  // The whole-pattern and per-page bitmap commands stay empty; the exports are reached by kind.
  EXPECT_FALSE(frame.Handles(32824u));
  EXPECT_FALSE(frame.Handles(32893u));

  ui->QueueFile(Path("whole.bmp"));
  answerWidth = 100;
  // Kind 0 writes one whole-pattern file under the chosen name. Kind 1 writes page files numbered
  // from _001.
  ExportPatternBitmaps(doc.get(), 0, hooks);
  EXPECT_EQ(ImageSize(dir.path() / "whole.bmp").first, 100);

  ui->QueueResult(IDOK);
  ui->QueueFile(Path("page.bmp"));
  ExportPatternBitmaps(doc.get(), 1, hooks);
  EXPECT_EQ(ImageSize(dir.path() / "page_001.bmp").first, 100);

  ui->Clear();
  // The pattern sheet is removed and its layout undo cleared, leaving a model with nothing to
  // export.
  delete doc->sheet;
  doc->sheet = nullptr;
  doc->ClearLayoutUndo();
  frame.Run(32896u);
  for (int kind : {0, 1, 2}) ExportPatternBitmaps(doc.get(), kind, hooks);
  EXPECT_TRUE(ui->messages().empty());
  EXPECT_TRUE(ui->fileRequests().empty());
  // Only the two exports before the sheet was removed asked for a size. The connected command and
  // all three kinds stay silent afterwards.
  EXPECT_EQ(sizeQuestions, 2);
}

}  // namespace
