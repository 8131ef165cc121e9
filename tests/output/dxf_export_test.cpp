// The DXF export and the cutter's page files parsed back as group code and value pairs: line
// ends, page windows and their mapping, segments split at page borders, layers and colours,
// labels, registration marks per type, the hidden-lines question and write failures.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "OutputFixture.h"
#include "core/Settings.h"
#include "core/mesh/PMedge.h"
#include "output/ExporterDXF.h"
#include "output/PageList.h"
#include "platform/AtomicFile.h"
#include "platform/TempFolder.h"
#include "platform/codepage.h"
#include "support/UiRecorder.h"

using outtest::OutputDoc;
namespace fs = std::filesystem;

namespace {

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Entity {
  std::string type;
  std::vector<std::pair<int, std::string>> groups;
  std::string Value(int code) const {
    for (const auto& [c, v] : groups)
      if (c == code) return v;
    return "";
  }
  double Num(int code) const { return std::stod(Value(code)); }
};

struct Dxf {
  std::vector<std::string> lines;
  std::vector<Entity> entities;
  bool crlf = true;  // every line ended by "\r\n" and no other line break

  std::vector<const Entity*> On(const std::string& layer, const char* type = "LINE") const {
    std::vector<const Entity*> out;
    for (const Entity& e : entities)
      if (e.type == type && e.Value(8) == layer) out.push_back(&e);
    return out;
  }
};

Dxf Parse(const std::string& text) {
  Dxf d;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t end = text.find("\r\n", pos);
    if (end == std::string::npos) {
      d.crlf = false;
      break;
    }
    const std::string line = text.substr(pos, end - pos);
    if (line.find_first_of("\r\n") != std::string::npos) d.crlf = false;
    d.lines.push_back(line);
    pos = end + 2;
  }
  bool inEntities = false;
  for (std::size_t i = 0; i + 1 < d.lines.size(); i += 2) {
    const int code = std::stoi(d.lines[i]);
    const std::string& value = d.lines[i + 1];
    if (code == 2 && value == "ENTITIES") inEntities = true;
    if (!inEntities) continue;
    if (code == 0) {
      if (value == "ENDSEC") inEntities = false;
      else d.entities.push_back(Entity{value, {}});
    } else if (!d.entities.empty()) {
      d.entities.back().groups.emplace_back(code, value);
    }
  }
  return d;
}

Dxf ParseFile(const fs::path& p) { return Parse(ReadFile(p)); }

struct DxfDoc : OutputDoc {
  TempFolder folder{"tv_dxf_test"};
  fs::path out = folder.path() / "cut.dxf";
  void Prepare() {
    Classify();
    doc->UpdatePageCount(true);
  }
  fs::path Page(int n) const { return fs::path(WideToUtf8(CutterPageFileName(Utf8ToWide(out.string()), n))); }
  int Cutter(int* failed = nullptr) { return ExportCutterDXF(Utf8ToWide(out.string()), doc.get(), failed); }
  int Whole() { return ExportDXF(Utf8ToWide(out.string()), doc.get()); }
};

bool HasLine(const Dxf& d, const std::string& layer, const char* x1, const char* y1, const char* x2,
             const char* y2) {
  for (const Entity* e : d.On(layer))
    if (e->Value(10) == x1 && e->Value(20) == y1 && e->Value(11) == x2 && e->Value(21) == y2)
      return true;
  return false;
}

TEST(DxfExport, FileShapeLineEndsAndPageMapping) {
  DxfDoc f;
  f.AddSquare(0, 0, 10);
  f.Prepare();
  ASSERT_EQ(f.Cutter(), 0);
  const std::string text = ReadFile(f.Page(1));
  const Dxf d = Parse(text);
  EXPECT_TRUE(d.crlf);
  const std::vector<std::string> head = {"  0", "SECTION", "  2", "HEADER", "  9", "$ACADVER", "  1",
                                         "AC1009", "  0", "ENDSEC", "  0", "SECTION", "  2", "BLOCKS",
                                         "  0", "ENDSEC", "  0", "SECTION", "  2", "ENTITIES"};
  ASSERT_GE(d.lines.size(), head.size() + 4);
  EXPECT_EQ(std::vector<std::string>(d.lines.begin(), d.lines.begin() + 20), head);
  EXPECT_EQ(std::vector<std::string>(d.lines.end() - 4, d.lines.end()),
            (std::vector<std::string>{"  0", "ENDSEC", "  0", "EOF"}));
  // A4 with 15 mm margins, page window (0, 180, 0, 267): the sheet point (0, 0) lands at
  // (15, -15) and the square's top edge runs to (25, -15).
  EXPECT_TRUE(HasLine(d, "CutLine", "15.000000", "-15.000000", "25.000000", "-15.000000") ||
              HasLine(d, "CutLine", "25.000000", "-15.000000", "15.000000", "-15.000000"));
  EXPECT_EQ(d.On("CutLine").size(), 4u);
  for (const Entity* e : d.On("CutLine")) {
    EXPECT_EQ(e->Value(6), "CONTINUOUS");
    EXPECT_EQ(e->Value(62), "8");
  }
  EXPECT_FALSE(fs::exists(f.Page(2)));

  // A line shorter than 0.001 mm is not written, not even as a point.
  ExporterDXF e(L"unused.dxf", f.doc.get());
  e.SetPageWindow(0, 180, 0, 267);
  e.WriteLine(Point2(1, 1), Point2(1.0005, 1), "CutLine", 8);
  EXPECT_TRUE(e.Contents().empty());
  e.WriteLine(Point2(1, 1), Point2(1.002, 1), "CutLine", 8);
  EXPECT_FALSE(e.Contents().empty());
}

TEST(DxfExport, SegmentAcrossAPageBorderIsSplitBetweenTheFiles) {
  DxfDoc f;
  f.AddSquare(170, 10, 20);  // crosses the border x = 180 between pages 1 and 2
  f.Prepare();
  ASSERT_EQ(f.Cutter(), 0);
  ASSERT_TRUE(fs::exists(f.Page(2)));
  EXPECT_FALSE(fs::exists(f.Page(3)));
  const Dxf first = ParseFile(f.Page(1)), second = ParseFile(f.Page(2));
  // The top edge y = 10 (Y = -25): 170..180 on the first page, 180..190 on the second, each
  // mapped into its own page.
  auto hasTop = [](const Dxf& d, const char* a, const char* b) {
    return HasLine(d, "CutLine", a, "-25.000000", b, "-25.000000") ||
           HasLine(d, "CutLine", b, "-25.000000", a, "-25.000000");
  };
  EXPECT_TRUE(hasTop(first, "185.000000", "195.000000"));
  EXPECT_TRUE(hasTop(second, "15.000000", "25.000000"));
  EXPECT_EQ(first.On("CutLine").size(), 3u) << "top, bottom and left side";
  EXPECT_EQ(second.On("CutLine").size(), 3u) << "top, bottom and right side";

  // The single file covers the whole grid: the edge is one line.
  ASSERT_EQ(f.Whole(), 0);
  const Dxf whole = ParseFile(f.out);
  EXPECT_TRUE(hasTop(whole, "185.000000", "205.000000"));
  EXPECT_EQ(whole.On("CutLine").size(), 4u);
}

TEST(DxfExport, RegistrationMarksPerType) {
  struct Row {
    int type;
    std::size_t lines;
  };
  for (const Row& r : {Row{0, 4}, Row{1, 8}, Row{2, 6}}) {
    DxfDoc f;
    cutTomboType = r.type;
    f.AddSquare(10, 10, 20);
    f.Prepare();
    ASSERT_EQ(f.Whole(), 0);
    const Dxf d = ParseFile(f.out);
    const auto marks = d.On("RegistrationMark");
    EXPECT_EQ(marks.size(), r.lines) << "type " << r.type;
    for (const Entity* e : marks) EXPECT_EQ(e->Value(62), "92");
    // The top-right L's corner at (W - R, -T) and the bottom-left one's at (L, -(H - B)).
    EXPECT_TRUE(HasLine(d, "RegistrationMark", "174.100000", "-15.900000", "194.100000", "-15.900000"));
    EXPECT_TRUE(HasLine(d, "RegistrationMark", "15.900000", "-281.100000", "35.900000", "-281.100000"));
    EXPECT_EQ(HasLine(d, "RegistrationMark", "15.900000", "-15.900000", "15.900000", "-20.900000"),
              r.type == 1)
        << "the 5 mm square";
  }
}

TEST(DxfExport, LayersAndColoursOfLineKinds) {
  DxfDoc f;
  TKpart* part = f.AddSquare(40, 40, 20);
  outtest::CarryFlap(outtest::EdgeJoining(part, {40, 40}, {60, 40}), 3, 1);  // mountain foot
  outtest::CarryFlap(outtest::EdgeJoining(part, {40, 60}, {60, 60}), 3, 2);  // valley foot
  PMobject* o = tvtest::AddTwoTriangles(*f.doc->model, 120);
  tvtest::LayOutObject(*f.doc, o, {0, 0}, tvtest::PlanarLayout(10, 100, 100));
  f.doc->bCullEdge = false;
  f.Prepare();
  ASSERT_EQ(f.Whole(), 0);
  const Dxf d = ParseFile(f.out);
  std::map<std::string, std::string> colourOf;
  std::map<std::string, int> count;
  for (const Entity& e : d.entities) {
    if (e.type != "LINE") continue;
    const std::string layer = e.Value(8);
    if (colourOf.count(layer)) {
      EXPECT_EQ(colourOf[layer], e.Value(62)) << layer;
    }
    colourOf[layer] = e.Value(62);
    ++count[layer];
  }
  EXPECT_EQ(colourOf, (std::map<std::string, std::string>{
                          {"CutLine", "8"}, {"MountainLine", "5"}, {"ValleyLine", "1"},
                          {"RegistrationMark", "92"}}));
  // The square: two cut sides and both flap outlines (three pieces each) on CutLine, the feet
  // on the fold layers; the triangles: their four outline sides and one fold.
  EXPECT_EQ(count["CutLine"], 2 + 6 + 4);
  EXPECT_EQ(count["MountainLine"] + count["ValleyLine"], 3);
  EXPECT_GE(count["MountainLine"], 1);
  EXPECT_GE(count["ValleyLine"], 1);
}

TEST(DxfExport, LabelOnAPageBorderGoesIntoBothFiles) {
  DxfDoc f;
  PMobject* o = tvtest::AddTwoTriangles(*f.doc->model, 120);
  // The shared edge runs from (175, 20) to (185, 20): its midpoint lies on the border x = 180.
  tvtest::LayOutObject(*f.doc, o, {0, 1}, tvtest::PlanarLayout(10, 175, 20));
  PMedge* shared = nullptr;
  for (PMedge* e : o->edges)
    if (e->halfB) shared = e;
  ASSERT_NE(shared, nullptr);
  f.Prepare();
  shared->number = 4321;
  shared->halfA->flap.present = true;  // the cut edge's fold label goes on its flap side
  f.doc->bDrawNumber = true;
  f.doc->bDrawAngle = true;
  f.doc->bCullEdge = false;
  ASSERT_EQ(f.Cutter(), 0);
  for (int page = 1; page <= 2; ++page) {
    const Dxf d = ParseFile(f.Page(page));
    const auto numbers = d.On("Edge ID", "TEXT");
    ASSERT_EQ(numbers.size(), 2u) << "page " << page << ": one on each side of the cut";
    for (const Entity* e : numbers) {
      EXPECT_EQ(e->Value(1), "4321");
      EXPECT_EQ(e->Value(40), "1.200000");
      EXPECT_EQ(e->Value(72), "1");
      EXPECT_EQ(e->Value(10), page == 1 ? "195.000000" : "15.000000");
      EXPECT_EQ(e->Value(20), "-35.000000");
      EXPECT_EQ(e->Value(11), e->Value(10));
      const double angle = e->Num(50);
      EXPECT_TRUE(std::abs(angle) < 1e-9 || std::abs(angle - 180) < 1e-9) << angle;
    }
    const auto folds = d.On("Fold Angle", "TEXT");
    ASSERT_EQ(folds.size(), 1u) << "page " << page;
    EXPECT_EQ(folds[0]->Value(1), std::string(shared->mountain ? "m" : "v") +
                                      std::to_string(int(shared->angle)));
    EXPECT_EQ(folds[0]->Value(40), "0.060000");
  }
}

TEST(DxfExport, HiddenLinesQuestionAskedOncePerCutterCommand) {
  struct Row {
    const char* name;
    bool styleNone;
    int answer;
    std::size_t questions;
    bool foldsWritten;
  };
  const Row rows[] = {
      {"no style is none: no question", false, IDYES, 0, true},
      {"answered Yes: the hidden folds go out", true, IDYES, 1, true},
      {"answered No: they stay out", true, IDNO, 1, false},
  };
  for (const Row& r : rows) {
    DxfDoc f;
    PMobject* o = tvtest::AddTwoTriangles(*f.doc->model, 120);
    tvtest::LayOutObject(*f.doc, o, {0, 0}, tvtest::PlanarLayout(10, 20, 20));
    f.AddSquare(190, 20, 20);  // a second page
    f.doc->bCullEdge = false;
    if (r.styleNone) f.doc->iYamaLineType = f.doc->iTaniLineType = kLineNone;
    f.Prepare();
    ScopedUiRecorder ui;
    ui->QueueResult(r.answer);
    ASSERT_EQ(f.Cutter(), 0) << r.name;
    ASSERT_TRUE(fs::exists(f.Page(2))) << r.name;
    EXPECT_EQ(ui->messages().size(), r.questions) << r.name;
    const Dxf d = ParseFile(f.Page(1));
    EXPECT_EQ(d.On("MountainLine").size() + d.On("ValleyLine").size(), r.foldsWritten ? 1u : 0u)
        << r.name;
  }
}

TEST(DxfExport, WriteFailuresAreReported) {
  {
    // The file cannot be put in place: failure, nothing at the path, the old file kept.
    DxfDoc f;
    f.AddSquare(10, 10, 20);
    f.Prepare();
    { std::ofstream(f.out) << "old"; }
    atomic_file_testing::FailNextCommit();
    EXPECT_EQ(f.Whole(), 1);
    EXPECT_EQ(ReadFile(f.out), "old");
    std::size_t entries = 0;
    for (const auto& e : fs::directory_iterator(f.folder.path())) entries += e.exists();
    EXPECT_EQ(entries, 1u) << "no temporary file left";
  }
  {
    // The cutter stops at the first page it cannot write; the pages before it stay.
    DxfDoc f;
    f.AddSquare(10, 10, 20);
    f.AddSquare(190, 10, 20);
    f.AddSquare(370, 10, 20);
    f.Prepare();
    fs::create_directory(f.Page(2));  // a folder where the second file should go
    int failed = 0;
    EXPECT_EQ(f.Cutter(&failed), 1);
    EXPECT_EQ(failed, 2);
    EXPECT_TRUE(fs::is_regular_file(f.Page(1)));
    EXPECT_FALSE(fs::exists(f.Page(3)));
  }
  {
    DxfDoc f;
    f.AddSquare(10, 10, 20);
    f.Prepare();
    f.out = f.folder.path() / "missing" / "cut.dxf";
    int failed = 0;
    EXPECT_EQ(f.Cutter(&failed), 1);
    EXPECT_EQ(failed, 1);
    EXPECT_EQ(f.Whole(), 1);
  }
}

TEST(DxfExport, CutterPageFileNames) {
  struct Row {
    const wchar_t* path;
    int page;
    const wchar_t* name;
  };
  const Row rows[] = {
      {L"/tmp/cut.dxf", 1, L"/tmp/cut_001.dxf"},
      {L"/tmp/cut.dxf", 12, L"/tmp/cut_012.dxf"},
      {L"/tmp/cut.dxf", 1234, L"/tmp/cut_1234.dxf"},
      {L"/tmp/a.b/cut", 2, L"/tmp/a.b/cut_002"},
      {L"型紙.v2.dxf", 3, L"型紙.v2_003.dxf"},
  };
  for (const Row& r : rows) EXPECT_EQ(CutterPageFileName(r.path, r.page), r.name);
}

}  // namespace
