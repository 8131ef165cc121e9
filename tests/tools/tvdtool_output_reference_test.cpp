// The pages and PDF files of a few patterns, checked against what the program wrote before its
// output jobs learnt to clip the lines once and to index them by density: every byte of the PDF
// and of each page's PNG must be the same. The documents are made here and written as files;
// the digests were taken from the earlier program's "tvdtool pdf" and "tvdtool png" on these
// very files. A deliberate change to what a page shows changes them: take them again then.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "core/PMdoc.h"
#include "core/mesh/PMhalfedge.h"
#include "core/pattern/TKedge.h"
#include "core/pattern/TKsheet.h"
#include "core/unfold/CUnfolder.h"
#include "docformat/CSaverWorkInfoV4.h"
#include "platform/TempFolder.h"
#include "platform/codepage.h"
#include "support/DocBuilder.h"
#include "support/PatternBuilder.h"

namespace fs = std::filesystem;

namespace {

std::uint64_t Digest(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  std::uint64_t h = 1469598103934665603ull;  // FNV-1a
  for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
  return bytes.empty() ? 0 : h;
}

std::string Hex(std::uint64_t v) {
  char text[20];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(v));
  return text;
}

int Tvdtool(const std::vector<std::string>& arguments) {
  std::string command = "'" TVDTOOL_PATH "'";
  for (const std::string& a : arguments) command += " '" + a + "'";
  command += " >/dev/null 2>&1";
  return std::system(command.c_str());
}

struct Reference {
  const char* name;
  std::function<void(PMdoc&)> build;
  const char* pdf;    // digest of the PDF file
  const char* page1;  // of page 1 as a PNG at 150 dpi
  const char* page2;  // of page 2, or "" for a pattern of one page
};

void Rows(PMdoc& doc) {
  tvtest::AddPartRowsPattern(doc, 28, 11, 9.0, 1.5, 4.0);
  doc.overlapPaint = true;
}

void DashedRows(PMdoc& doc) {
  tvtest::AddPartRowsPattern(doc, 24, 5, 10.0, 0.5, 7.0);
  doc.iYamaLineType = 3;
  doc.iTaniLineType = 2;
  doc.bDrawWhiteBkLine = true;
  const double mountain[6] = {3, 1, 0.5, 1, 0, 0}, valley[6] = {1.5, 0.7, 0, 0, 0, 0};
  std::copy(mountain, mountain + 6, doc.mountainDash);
  std::copy(valley, valley + 6, doc.valleyDash);
  int n = 0;
  for (TKpart* part : doc.sheet->parts)
    for (TKedge* e : part->edges)
      if (++n % 3 == 0) e->halfedgeA->edgeColor[0] = 0.7f;
}

// A sphere of 1,600 triangles a few millimetres across: thin triangles crowded on one page.
void TinySphere(PMdoc& doc) {
  tvtest::AddUvSphere(*doc.model, 41, 20);
  tvtest::FinishModel(*doc.model);
  doc.patternScale = 1.5;
  ASSERT_TRUE(UnfoldDocument(doc));
  doc.UpdatePageCount(true);
}

TEST(TvdtoolOutputReference, PdfAndPagesAsTheEarlierProgramWroteThem) {
  const Reference references[] = {
      {"textured parts across the page borders, flaps, overlap band", Rows, "b497315f9adcb9c5", "e82550763daa411f", "7878ba7cfaa3d2b9"},
      {"dashed folds on white underlays, coloured lines, long flaps", DashedRows, "48f86114b9faafcd", "3b0f8ea2a7716bba", "8c773fa2e22fafa7"},
      {"a small sphere of thin triangles", TinySphere, "845e682071993e80", "4827c3067b29e021", ""},
  };
  TempFolder folder("tv_output_reference");
  int n = 0;
  for (const Reference& r : references) {
    SCOPED_TRACE(r.name);
    const fs::path tvd = folder.path() / ("doc" + std::to_string(++n) + ".tvd");
    {
      auto doc = tvtest::MakeDocument();
      r.build(*doc);
      ASSERT_TRUE(doc->sheet);
      ASSERT_EQ(SaveWorkInfoV4(Utf8ToWide(tvd.string()), doc.get()), 0);
    }
    const fs::path pdf = folder.path() / "out.pdf", png1 = folder.path() / "1.png", png2 = folder.path() / "2.png";
    ASSERT_EQ(Tvdtool({"pdf", tvd.string(), pdf.string()}), 0);
    ASSERT_EQ(Tvdtool({"png", tvd.string(), "1", "150", png1.string()}), 0);
    EXPECT_EQ(Hex(Digest(pdf)), r.pdf) << "the PDF";
    EXPECT_EQ(Hex(Digest(png1)), r.page1) << "page 1";
    if (*r.page2) {
      ASSERT_EQ(Tvdtool({"png", tvd.string(), "2", "150", png2.string()}), 0);
      EXPECT_EQ(Hex(Digest(png2)), r.page2) << "page 2";
    }
  }
}

}  // namespace
