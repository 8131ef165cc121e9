// The reader of sub-versions 4 and 5: documents from the writer and files made field by field,
// with what sets these sub-versions apart (no product text or key in 4, the older code-page
// rule, part names from objects, empty image blocks, no groups, no auto-merge flag).

#include <gtest/gtest.h>

#include <functional>

#include "TvdTestDocuments.h"
#include "core/Settings.h"
#include "core/pattern/Flaps.h"
#include "core/material/PMmaterial.h"
#include "core/mesh/PMmodel.h"
#include "core/mesh/PMobject.h"
#include "core/pattern/TKsheet.h"
#include "docformat/CLoaderWorkInfoV3.h"
#include "docformat/CSaverWorkInfoV3.h"
#include "platform/StringTable.h"
#include "support/DocBuilder.h"
#include "support/MeshChecker.h"
#include "support/PatternChecker.h"
#include "support/TvdByteBuilder.h"
#include "support/UiRecorder.h"

using namespace tvdtest;

namespace {

std::unique_ptr<PMdoc> ReadV3(const std::string& bytes, int& result, bool append = false) {
  std::unique_ptr<PMdoc> doc = tvtest::MakeDocument();
  CLoaderWorkInfoV3 loader(L"(memory)", doc.get(), append);
  result = loader.LoadFromMemory(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  return doc;
}

std::string EncodeV3(PMdoc& doc, int subVersion) {
  CSaverWorkInfoV3 saver(L"(memory)", &doc, subVersion);
  std::string bytes;
  EXPECT_TRUE(saver.Encode(bytes));
  return bytes;
}

// The tetrahedron file in the older layout: multibyte strings in 932, no groups.
TvdFile OlderTetra(int subVersion) {
  TvdFile f = MakeTetraFile();
  f.subVersion = subVersion;
  f.productText = L"Tavelund Designer 3";
  f.sheet->groups.clear();
  f.settings.author = L"作者";
  f.settings.comment = L"メモ";
  f.showAuthorInfo = true;
  return f;
}

class TvdReaderV3 : public ::testing::Test {
 protected:
  void SetUp() override {
    g_faceDisplayMode = 2;
    g_autoMergeFlaps = true;
  }
  SavedGlobals globals_;
  ScopedUiRecorder ui_;
};

}  // namespace

TEST_F(TvdReaderV3, SubVersion5FromTheWriterReadsBackAndSavesTheSame) {
  std::unique_ptr<PMdoc> original = MakeRichDocument();
  const std::string first = EncodeV3(*original, 5);
  int result = -1;
  std::unique_ptr<PMdoc> doc = ReadV3(first, result);
  ASSERT_EQ(result, 0);
  EXPECT_TRUE(ui_->messages().empty());
  ASSERT_TRUE(tvtest::CheckModel(*doc->model));
  ASSERT_TRUE(doc->sheet);
  ASSERT_TRUE(tvtest::CheckPattern(*doc->sheet));

  EXPECT_EQ(g_faceDisplayMode, 1);  // from the file
  EXPECT_TRUE(g_autoMergeFlaps);    // no such flag in this sub-version: kept
  EXPECT_EQ(doc->model->objects[1]->name, L"帯");
  ASSERT_EQ(doc->sheet->parts.size(), original->sheet->parts.size());
  for (std::size_t i = 0; i < doc->sheet->parts.size(); ++i)
    EXPECT_EQ(doc->sheet->parts[i]->name, original->sheet->parts[i]->name);
  EXPECT_TRUE(doc->sheet->groups.empty());
  EXPECT_EQ(doc->sheet->texts[0]->lines[0], L"日本語のテキスト");
  EXPECT_EQ(doc->author, L"作者の名前");
  EXPECT_EQ(doc->comment, L"コメント\n二行目");
  EXPECT_TRUE(doc->showAuthorInfo);
  EXPECT_EQ(doc->paper.id, kPaperCustom);
  EXPECT_EQ(doc->paper.customWidth, 300.0);

  const std::string second = EncodeV3(*doc, 5);
  EXPECT_TRUE(second == first) << "sizes " << first.size() << " and " << second.size();
}

TEST_F(TvdReaderV3, SubVersion4FromTheWriter) {
  std::unique_ptr<PMdoc> original = MakeRichDocument();
  int result = -1;
  std::unique_ptr<PMdoc> doc = ReadV3(EncodeV3(*original, 4), result);
  ASSERT_EQ(result, 0);
  ASSERT_TRUE(tvtest::CheckModel(*doc->model));
  ASSERT_TRUE(tvtest::CheckPattern(*doc->sheet));
  EXPECT_TRUE(g_autoMergeFlaps);
  // No part names in the file: the two cube parts and the strip's part take their objects'.
  const std::wstring cube = doc->model->objects[0]->name;
  ASSERT_EQ(doc->sheet->parts.size(), 3u);
  EXPECT_EQ(doc->sheet->parts[0]->name, cube + L"-1");
  EXPECT_EQ(doc->sheet->parts[1]->name, cube + L"-2");
  EXPECT_EQ(doc->sheet->parts[2]->name, L"帯");
  EXPECT_EQ(doc->author, L"");
  EXPECT_EQ(doc->comment, L"");
  EXPECT_FALSE(doc->showAuthorInfo);
  EXPECT_EQ(doc->paper.id, kPaperA4);  // a custom paper is stored as A4 in this sub-version
}

TEST_F(TvdReaderV3, FieldByFieldFiles) {
  for (int subVersion : {4, 5}) {
    SCOPED_TRACE(subVersion);
    g_autoMergeFlaps = subVersion == 4;
    TvdFile f = OlderTetra(subVersion);
    f.key = 9;  // laid out for sub-version 5 only
    f.minorVersion = 3;  // no warning in these sub-versions
    int result = -1;
    std::unique_ptr<PMdoc> doc = ReadV3(EncodeTvd(f), result);
    ASSERT_EQ(result, 0);
    EXPECT_TRUE(ui_->messages().empty());
    ASSERT_TRUE(tvtest::CheckModel(*doc->model));
    ASSERT_TRUE(tvtest::CheckPattern(*doc->sheet));
    EXPECT_EQ(g_autoMergeFlaps, subVersion == 4);
    EXPECT_EQ(doc->model->objects[0]->name, L"四面体");
    EXPECT_EQ(doc->model->materials[0]->name, L"木目");
    EXPECT_EQ(doc->sheet->texts[0]->lines[0], L"日本語のテキスト");
    ASSERT_EQ(doc->sheet->parts.size(), 2u);
    if (subVersion == 4) {
      EXPECT_EQ(doc->sheet->parts[0]->name, L"四面体-1");
      EXPECT_EQ(doc->sheet->parts[1]->name, L"四面体-2");
      EXPECT_EQ(doc->author, L"");
      EXPECT_FALSE(doc->showAuthorInfo);
    } else {
      EXPECT_EQ(doc->sheet->parts[0]->name, f.sheet->parts[0].name);
      EXPECT_EQ(doc->author, L"作者");
      EXPECT_EQ(doc->comment, L"メモ");
      EXPECT_TRUE(doc->showAuthorInfo);
    }
  }
}

// Which code page decodes the strings: the stored number counts only for writer versions 301
// and 401; every other writer gives 932 for "Sfhit-JIS" and the system's fallback otherwise.
TEST_F(TvdReaderV3, CodePageRules) {
  struct Case {
    const char* what;
    int writerVersion;
    std::wstring codePageText;
    int stringCodePage;  // what the builder encodes the strings in
    std::wstring name;
    int documentCodePage;
  } cases[] = {
      {"423 and 1252: the fallback", 423, L"1252", 932, L"日本", 932},
      {"301 and 1252", 301, L"1252", 1252, L"café", 1252},
      {"401 and 1252", 401, L"1252", 1252, L"café", 1252},
      {"423 and Sfhit-JIS", 423, L"Sfhit-JIS", 932, L"日本", 932},
      {"300 and SFHIT-jis", 300, L"SFHIT-jis", 932, L"日本", 932},
      {"301 and Sfhit-JIS is no number: the fallback", 301, L"Sfhit-JIS", 932, L"日本", 932},
      {"401 and 0: the fallback", 401, L"0", 932, L"日本", 932},
  };
  for (const Case& c : cases) {
    for (int subVersion : {4, 5}) {
      SCOPED_TRACE(std::string(c.what) + ", sub-version " + std::to_string(subVersion));
      TvdFile f = OlderTetra(subVersion);
      f.writerVersion = c.writerVersion;
      f.codePageText = c.codePageText;
      f.stringCodePage = c.stringCodePage;
      f.objects[0].name = c.name;
      int result = -1;
      std::unique_ptr<PMdoc> doc = ReadV3(EncodeTvd(f), result);
      ASSERT_EQ(result, 0);
      EXPECT_EQ(doc->codePage, c.documentCodePage);
      EXPECT_EQ(doc->model->objects[0]->name, c.name);
    }
  }
}

TEST_F(TvdReaderV3, EmptyMaterialImageGivesAnEmptyImage) {
  for (int subVersion : {4, 5}) {
    SCOPED_TRACE(subVersion);
    TvdFile f = OlderTetra(subVersion);
    TvdImage empty;
    empty.width = 0;
    empty.height = 7;
    empty.stream = "abc";  // consumed by its size field
    f.materials[0].image = empty;
    int result = -1;
    std::unique_ptr<PMdoc> doc = ReadV3(EncodeTvd(f), result);
    ASSERT_EQ(result, 0);
    const RGBImage* image = doc->model->materials[0]->sourceImage;
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 0);
    EXPECT_EQ(image->height, 0);
    // What follows the block is read from the right place.
    EXPECT_EQ(doc->sheet->texts[0]->lines[0], L"日本語のテキスト");
  }
}

TEST_F(TvdReaderV3, NewerSubVersionGetsThePlainMessage) {
  TvdFile f = MakeTetraFile();
  f.subVersion = 7;  // laid out like 6, with a product text this reader does not look for
  int result = -1;
  std::unique_ptr<PMdoc> doc = ReadV3(EncodeTvd(f), result);
  EXPECT_EQ(result, 3);
  ASSERT_EQ(ui_->messages().size(), 1u);
  EXPECT_EQ(ui_->messages()[0].text, LoadResString(207));
  EXPECT_TRUE(doc->model->objects.empty());
}

TEST_F(TvdReaderV3, AppendKeepsSettingsAndOptions) {
  std::unique_ptr<PMdoc> original = MakeRichDocument();
  int result = -1;
  std::unique_ptr<PMdoc> doc = ReadV3(EncodeV3(*original, 5), result, true);
  ASSERT_EQ(result, 0);
  EXPECT_EQ(g_faceDisplayMode, 2);
  EXPECT_EQ(doc->author, L"");
  EXPECT_EQ(doc->paper.id, kPaperA4);
  EXPECT_EQ(doc->model->objects.size(), 2u);
  EXPECT_TRUE(doc->sheet);
}

TEST_F(TvdReaderV3, EveryTruncationIsRefused) {
  for (int subVersion : {4, 5}) {
    SCOPED_TRACE(subVersion);
    std::unique_ptr<PMdoc> original = MakeRichDocument();
    const std::string full = EncodeV3(*original, subVersion);
    for (std::size_t length = 0; length < full.size(); ++length) {
      int result = -1;
      std::unique_ptr<PMdoc> doc = ReadV3(full.substr(0, length), result);
      ASSERT_EQ(result, 1) << "length " << length;
      ASSERT_TRUE(doc->model->objects.empty() && doc->model->materials.empty() && !doc->sheet) << "length " << length;
    }
  }
  EXPECT_EQ(g_faceDisplayMode, 2);
  EXPECT_TRUE(ui_->messages().empty());
}
