#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <vector>

#include "platform/gdi/EmfDrawContext.h"

using namespace gdi;

namespace {

struct Record {
  std::uint32_t type;
  std::vector<std::int32_t> words;  // after type and size
};

struct EmfFile {
  std::vector<std::uint8_t> bytes;
  std::vector<Record> records;
  std::uint32_t U32(std::size_t at) const {
    return std::uint32_t(bytes[at]) | std::uint32_t(bytes[at + 1]) << 8 | std::uint32_t(bytes[at + 2]) << 16 |
           std::uint32_t(bytes[at + 3]) << 24;
  }
  std::int32_t I32(std::size_t at) const { return std::int32_t(U32(at)); }
};

// Reads the file back record by record, checking that sizes add up.
EmfFile Parse(const std::filesystem::path& path) {
  EmfFile f;
  std::ifstream in(path, std::ios::binary);
  f.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  std::size_t at = 0;
  while (at + 8 <= f.bytes.size()) {
    const std::uint32_t type = f.U32(at), size = f.U32(at + 4);
    EXPECT_EQ(size % 4, 0u);
    EXPECT_GE(size, 8u);
    if (size < 8 || at + size > f.bytes.size()) {
      ADD_FAILURE() << "record overruns the file at " << at;
      break;
    }
    Record r{type, {}};
    for (std::size_t w = at + 8; w < at + size; w += 4) r.words.push_back(f.I32(w));
    f.records.push_back(r);
    at += size;
  }
  EXPECT_EQ(at, f.bytes.size());
  return f;
}

std::vector<std::uint32_t> Types(const EmfFile& f) {
  std::vector<std::uint32_t> t;
  for (const Record& r : f.records) t.push_back(r.type);
  return t;
}

class GdiEmf : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("gdi_emf_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path dir_;
};

}  // namespace

TEST_F(GdiEmf, LinesWithPensMakeAValidMetafile) {
  const auto path = dir_ / "lines.emf";
  {
    EmfDrawContext dc(path, EmfReference{96, 96, 1920, 1080, {}});
    EXPECT_EQ(dc.Caps().logPixelsY, 96);
    const Pen previous = dc.SetPen(Pen::Solid(3, Rgb(10, 20, 30)));
    dc.MoveTo(10, 20);
    dc.LineTo(110, 20);
    dc.SetPen(Pen::Solid(3, Rgb(250, 0, 0)));
    const Point corner[] = {{0, 100}, {50, 100}, {50, 150}};
    dc.Polyline(corner);
    dc.SetPen(previous);  // the stock black pen again
    dc.MoveTo(5, 5);
    dc.LineTo(6, 7);
    dc.TextOut(0, 0, L"not recorded");
    EXPECT_EQ(dc.UnsupportedCalls(), 1);
    EXPECT_TRUE(dc.Close());
    EXPECT_TRUE(dc.Close());  // once is enough; the result stays
  }
  const EmfFile f = Parse(path);
  ASSERT_GE(f.records.size(), 2u);
  const std::vector<std::uint32_t> expected = {
      EMR_HEADER,
      EMR_MOVETOEX, EMR_CREATEPEN, EMR_SELECTOBJECT, EMR_LINETO,
      EMR_CREATEPEN, EMR_SELECTOBJECT, EMR_DELETEOBJECT, EMR_POLYLINE,
      EMR_MOVETOEX, EMR_SELECTOBJECT, EMR_DELETEOBJECT, EMR_LINETO,
      EMR_EOF};
  EXPECT_EQ(Types(f), expected);

  // Header: size, bounds (inclusive, padded by half the pen), signature, totals.
  const Record& h = f.records[0];
  EXPECT_EQ(f.U32(4), 108u);
  EXPECT_EQ(std::vector<std::int32_t>(h.words.begin(), h.words.begin() + 4),
            (std::vector<std::int32_t>{-1, 5, 111, 151}));
  EXPECT_EQ(f.U32(40), 0x464D4520u);
  EXPECT_EQ(f.U32(44), 0x10000u);
  EXPECT_EQ(f.U32(48), f.bytes.size());
  EXPECT_EQ(f.U32(52), f.records.size());
  EXPECT_EQ(f.U32(56) & 0xFFFF, 3u);  // slot 0 and two pens at once
  EXPECT_EQ(f.I32(72), 1920);         // reference device in pixels
  EXPECT_EQ(f.I32(80), 508);          // and in millimetres (1920 px at 96 dpi)
  // Frame in hundredths of a millimetre: 112 pixels at 96 dpi are 29.63 mm.
  EXPECT_EQ(f.I32(32), 2963);

  // Pens: style, width, colour as 0x00BBGGRR.
  const Record& pen = f.records[2];
  EXPECT_EQ(pen.words[0], 1);  // first free handle
  EXPECT_EQ(pen.words[1], 0);  // PS_SOLID
  EXPECT_EQ(pen.words[2], 3);
  EXPECT_EQ(std::uint32_t(pen.words[4]), Rgb(10, 20, 30));
  EXPECT_EQ(f.records[4].words, (std::vector<std::int32_t>{110, 20}));
  // The second pen takes the next handle before the first is deleted.
  EXPECT_EQ(f.records[5].words[0], 2);
  EXPECT_EQ(f.records[7].words[0], 1);
  // Polyline: its box, count and points.
  EXPECT_EQ(f.records[8].words, (std::vector<std::int32_t>{0, 100, 50, 150, 3, 0, 100, 50, 100, 50, 150}));
  // Back to the stock black pen: a stock handle, and the last created pen deleted.
  EXPECT_EQ(std::uint32_t(f.records[10].words[0]), 0x80000007u);
  EXPECT_EQ(f.records[11].words[0], 2);
  // EOF: no palette, its own size last.
  EXPECT_EQ(f.records.back().words, (std::vector<std::int32_t>{0, 16, 20}));

  // Every handle created is deleted again.
  std::multiset<std::int32_t> live;
  for (const Record& r : f.records) {
    if (r.type == EMR_CREATEPEN || r.type == EMR_CREATEBRUSHINDIRECT) live.insert(r.words[0]);
    if (r.type == EMR_DELETEOBJECT) {
      ASSERT_EQ(live.count(r.words[0]), 1u);
      live.erase(r.words[0]);
    }
  }
  EXPECT_TRUE(live.empty());
}

TEST_F(GdiEmf, ViewportClipBrushesAndRectangles) {
  const auto path = dir_ / "clip.emf";
  {
    EmfDrawContext dc(path);
    dc.SetViewportOrg(100, 200);
    dc.IntersectClipRect(Rect{0, 0, 50, 60});
    dc.SetBrush(Brush::Solid(Rgb(0, 0, 200)));
    dc.Rectangle(10, 10, 20, 30);
    dc.ResetClip();
    dc.SetBrush(Brush::Null());
    dc.MoveTo(0, 0);
    dc.LineTo(1, 1);
  }
  const EmfFile f = Parse(path);
  const std::vector<std::uint32_t> expected = {
      EMR_HEADER, EMR_INTERSECTCLIPRECT, EMR_CREATEBRUSHINDIRECT, EMR_SELECTOBJECT, EMR_RECTANGLE,
      EMR_MOVETOEX, EMR_EXTSELECTCLIPRGN, EMR_LINETO,
      EMR_SELECTOBJECT, EMR_DELETEOBJECT,  // closing: stock brush back, ours deleted
      EMR_EOF};
  EXPECT_EQ(Types(f), expected);
  EXPECT_EQ(f.records[1].words, (std::vector<std::int32_t>{100, 200, 150, 260}));
  EXPECT_EQ(f.records[2].words, (std::vector<std::int32_t>{1, 0, std::int32_t(Rgb(0, 0, 200)), 0}));
  EXPECT_EQ(f.records[4].words, (std::vector<std::int32_t>{110, 210, 120, 230}));
  EXPECT_EQ(f.records[5].words, (std::vector<std::int32_t>{100, 200}));
  EXPECT_EQ(f.records[6].words, (std::vector<std::int32_t>{0, 5}));  // clip removed
  EXPECT_EQ(f.records[7].words, (std::vector<std::int32_t>{101, 201}));
}

TEST_F(GdiEmf, EmptyPictureHasEmptyBounds) {
  const auto path = dir_ / "empty.emf";
  { EmfDrawContext dc(path); }
  const EmfFile f = Parse(path);
  EXPECT_EQ(Types(f), (std::vector<std::uint32_t>{EMR_HEADER, EMR_EOF}));
  EXPECT_EQ(f.I32(8), 0);
  EXPECT_EQ(f.I32(16), -1);
  EXPECT_EQ(f.U32(48), 128u);
}

// The description sits inside the header record, after its fixed fields, padded to a word.
TEST_F(GdiEmf, DescriptionIsKeptInTheHeader) {
  const auto path = dir_ / "described.emf";
  EmfReference reference;
  reference.description = std::u16string(u"Ab\0C\0\0", 6);
  {
    EmfDrawContext dc(path, reference);
    dc.MoveTo(0, 0);
    dc.LineTo(10, 10);
  }
  const EmfFile f = Parse(path);
  ASSERT_GE(f.records.size(), 2u);
  EXPECT_EQ(f.records.front().type, EMR_HEADER);
  EXPECT_EQ(f.U32(4), 108u + 12u);  // six UTF-16 units
  EXPECT_EQ(f.U32(60), 6u);         // description length
  EXPECT_EQ(f.U32(64), 108u);       // description offset
  const char16_t want[] = {u'A', u'b', 0, u'C', 0, 0};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(f.U32(108 + 2 * i) & 0xFFFFu, std::uint32_t(want[i])) << i;
  EXPECT_EQ(f.U32(48), std::uint32_t(f.bytes.size()));
}

TEST_F(GdiEmf, UnwritablePathFailsAndLeavesNothingBehind) {
  const auto path = dir_ / "missing-folder" / "x.emf";
  EmfDrawContext dc(path);
  dc.MoveTo(0, 0);
  dc.LineTo(10, 10);
  EXPECT_FALSE(dc.Close());
  EXPECT_FALSE(std::filesystem::exists(path));
  // No temporary file is left behind either.
  EXPECT_TRUE(std::filesystem::is_empty(dir_));
}
