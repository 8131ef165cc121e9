// What the writers store reads back as it was: faces that visit a vertex more than once keep
// their corners, edges and pattern edges; rings that linking would turn keep their order; and a
// document that would not read back is not written at all, the older file staying as it was.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "TvdTestDocuments.h"
#include "core/mesh/PMedge.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
#include "core/mesh/PMmodel.h"
#include "core/mesh/PMobject.h"
#include "core/mesh/PMvertex.h"
#include "core/pattern/TKedge.h"
#include "core/pattern/TKsheet.h"
#include "docformat/CLoaderWorkInfoV3.h"
#include "docformat/CLoaderWorkInfoV4.h"
#include "docformat/CSaverWorkInfoV3.h"
#include "docformat/CSaverWorkInfoV4.h"
#include "docformat/ReadBackCheck.h"
#include "platform/TempFolder.h"
#include "platform/codepage.h"
#include "support/DocBuilder.h"
#include "support/MeshChecker.h"
#include "support/PatternBuilder.h"
#include "support/PatternChecker.h"
#include "support/UiRecorder.h"

using namespace tvdtest;

namespace {

std::string FileBytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A planar object laid out flat, one part per face.
std::unique_ptr<PMdoc> FlatDocument(const std::vector<Point3>& points, const std::vector<std::vector<int>>& faces) {
  std::unique_ptr<PMdoc> doc = tvtest::MakeDocument();
  PMobject* o = tvtest::AddMeshObject(*doc->model, points, faces, L"shape");
  tvtest::FinishModel(*doc->model);
  std::vector<int> parts(faces.size());
  for (std::size_t i = 0; i < parts.size(); ++i) parts[i] = static_cast<int>(i);
  tvtest::LayOutObject(*doc, o, parts, tvtest::PlanarLayout(10.0));
  return doc;
}

// A square with a square hole, drawn as one polygon that visits the bridge's ends twice.
std::unique_ptr<PMdoc> KeyholeDocument() {
  return FlatDocument({{0, 0, 0}, {6, 0, 0}, {6, 6, 0}, {0, 6, 0}, {2, 2, 0}, {4, 2, 0}, {4, 4, 0}, {2, 4, 0}},
                      {{0, 1, 2, 3, 0, 4, 7, 6, 5, 4}});
}

class TvdReadBack : public ::testing::Test {
 protected:
  std::wstring Path(const char* name) const { return Utf8ToWide((folder_.path() / name).string()); }

  // Writes `doc` as `subVersion` and reads it back into `back`; any difference fails.
  void WriteAndRead(PMdoc& doc, int subVersion, std::unique_ptr<PMdoc>& back) {
    SCOPED_TRACE(subVersion);
    const std::wstring path = Path("doc.tvd");
    std::string error;
    const int saved = subVersion == 6 ? SaveWorkInfoV4(path, &doc, &error) : SaveWorkInfoV3(path, &doc, subVersion, &error);
    ASSERT_EQ(saved, 0) << error;
    back = tvtest::MakeDocument();
    const int read = subVersion == 6 ? LoadWorkInfoV4(path, back.get(), true) : LoadWorkInfoV3(path, back.get(), true);
    ASSERT_EQ(read, 0);
    EXPECT_TRUE(tvtest::CheckModel(*back->model));
    if (back->sheet) {
      EXPECT_TRUE(tvtest::CheckPattern(*back->sheet));
    }
    EXPECT_EQ(tvd::ReadBackDifference(doc, *back, subVersion == 6), "");
  }

  SavedGlobals globals_;
  ScopedUiRecorder ui_;
  TempFolder folder_{"tvd_readback"};
};

TEST_F(TvdReadBack, FacesThatVisitAVertexTwiceInEveryGeneration) {
  const struct {
    const char* name;
    std::vector<Point3> points;
    std::vector<std::vector<int>> faces;
  } shapes[] = {
      {"keyhole", {{0, 0, 0}, {6, 0, 0}, {6, 6, 0}, {0, 6, 0}, {2, 2, 0}, {4, 2, 0}, {4, 4, 0}, {2, 4, 0}},
       {{0, 1, 2, 3, 0, 4, 7, 6, 5, 4}}},
      // Two triangles drawn as one face through a shared corner, with a neighbour on each lobe.
      {"through a corner", {{0, 0, 0}, {2, 0, 0}, {1, 1, 0}, {-2, 0, 0}, {-1, -1, 0}, {1, -1, 0}, {-1, 1, 0}},
       {{0, 1, 2, 0, 3, 4}, {1, 0, 5}, {0, 2, 6}}},
      // A face that runs along the same edge twice.
      {"doubled edge", {{0, 0, 0}, {2, 0, 0}, {1, 1, 0}, {1, -1, 0}}, {{0, 1, 2, 0, 1, 3}}},
  };
  for (const auto& s : shapes) {
    SCOPED_TRACE(s.name);
    std::unique_ptr<PMdoc> doc = FlatDocument(s.points, s.faces);
    for (int subVersion : {6, 5, 4}) {
      std::unique_ptr<PMdoc> back;
      WriteAndRead(*doc, subVersion, back);
    }
  }
}

// Two outline corners of one face on the same vertex whose pattern edges stand in the part's
// list against ring order still keep their own flags.
TEST_F(TvdReadBack, PatternEdgesOfCornersOnOneVertexKeepTheirFlags) {
  std::unique_ptr<PMdoc> doc = FlatDocument({{0, 0, 0}, {2, 0, 0}, {1, 1, 0}, {-2, 0, 0}, {-1, -1, 0}, {1, -1, 0}},
                                            {{0, 1, 2, 0, 3, 4}, {1, 0, 5}});
  TKpart* part = doc->sheet->parts[0];
  PMface* face = part->faces[0];
  const PMvertex* twice = doc->model->objects[0]->vertices[0];
  std::vector<std::size_t> at;
  for (std::size_t i = 0; i < part->edges.size(); ++i)
    if (part->edges[i]->halfedgeA->vertex == twice) at.push_back(i);
  ASSERT_EQ(at.size(), 2u);
  ASSERT_EQ(part->edges[at[0]]->halfedgeB, nullptr);
  ASSERT_EQ(part->edges[at[1]]->halfedgeB, nullptr);
  std::swap(part->edges[at[0]], part->edges[at[1]]);
  part->edges[at[0]]->foldHidden = true;
  part->edges[at[0]]->boundaryFlapMode = 2;
  part->edges[at[1]]->boundaryFlapMode = 3;
  std::unique_ptr<PMdoc> back;
  WriteAndRead(*doc, 6, back);
  ASSERT_TRUE(back && back->sheet);
  const PMface* readFace = back->sheet->parts[0]->faces[0];
  int flagged = 0;
  for (std::size_t c = 0; c < face->corners.size(); ++c) {
    const TKedge* e = face->corners[c]->tkedge;
    EXPECT_EQ(readFace->corners[c]->tkedge->foldHidden, e->foldHidden) << c;
    EXPECT_EQ(readFace->corners[c]->tkedge->boundaryFlapMode, e->boundaryFlapMode) << c;
    flagged += e->boundaryFlapMode;
  }
  EXPECT_EQ(flagged, 5);
}

// Linking turns a ring whose first diagonal is the longer. A pentagon whose diagonals shrink
// along the ring was turned once when it was built and would be turned again when read; it is
// stored so that it reads back in the order it has.
TEST_F(TvdReadBack, RingsKeepTheirOrderThroughLinking) {
  std::unique_ptr<PMdoc> doc = FlatDocument({{5, 2, 0}, {2, 3, 0}, {-3, 2, 0}, {-2, -3, 0}, {2, -3, 0}}, {{0, 1, 2, 3, 4}});
  const PMface* face = doc->model->objects[0]->faces[0];
  ASSERT_EQ(face->corners[0]->vertex, doc->model->objects[0]->vertices[1]);  // turned when built
  ASSERT_TRUE(face->TurnsWhenLinkedFrom(0));
  for (int subVersion : {6, 4}) {
    std::unique_ptr<PMdoc> back;
    WriteAndRead(*doc, subVersion, back);
    ASSERT_TRUE(back);
    const PMface* readFace = back->model->objects[0]->faces[0];
    for (std::size_t c = 0; c < 5; ++c) EXPECT_EQ(readFace->corners[c]->vertex->x, face->corners[c]->vertex->x) << c;
  }
  // Reading a file turns its rings as it always did: what is stored starts a corner earlier.
  const std::string bytes = EncodeV4(*doc);
  int result = -1;
  std::unique_ptr<PMdoc> back = ReadV4(bytes, result, true);
  ASSERT_EQ(result, 0);
  EXPECT_EQ(back->model->objects[0]->faces[0]->corners[0]->vertex->x, 2.0);
}

// A document that would not read back is not written: the save fails with its reason and the
// file keeps what it held.
TEST_F(TvdReadBack, DocumentsThatWouldNotReadBackAreNotWritten) {
  const struct {
    const char* name;
    void (*spoil)(PMdoc&);
    const char* reason;
  } cases[] = {
      {"vertex beyond 1e15", [](PMdoc& d) { d.model->objects[0]->vertices[2]->x = 2e15; }, "refuses"},
      {"texture coordinate not finite", [](PMdoc& d) { d.model->objects[0]->faces[0]->corners[1]->u = NAN; }, "refuses"},
      {"pattern beyond 1e15", [](PMdoc& d) { d.sheet->parts[0]->faces[0]->corners[0]->pos2d.y = -3e15; }, "refuses"},
      {"normal not finite", [](PMdoc& d) { d.model->objects[0]->faces[0]->normal.z = INFINITY; }, "refuses"},
      {"unknown line style", [](PMdoc& d) { d.iYamaLineType = 7; }, "refuses"},
      // The face runs from vertex 0 to 1 twice; its first run is paired with the other face,
      // its second lies on the boundary. Readers hand the corners of one run out in ring
      // order, so with the boundary edge listed first the file cannot say which is which.
      {"pairing the format cannot tell",
       [](PMdoc& d) {
         auto& edges = d.model->objects[0]->edges;
         PMedge* boundary = d.model->objects[0]->faces[0]->corners[3]->edge;
         edges.erase(std::remove(edges.begin(), edges.end(), boundary), edges.end());
         edges.insert(edges.begin(), boundary);
       },
       "another edge"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const bool pairing = std::string(c.reason) == "another edge";
    std::unique_ptr<PMdoc> doc =
        pairing ? FlatDocument({{0, 0, 0}, {2, 0, 0}, {1, 1, 0}, {1, -1, 0}, {1, -2, 0}}, {{0, 1, 2, 0, 1, 3}, {1, 0, 4}})
                : KeyholeDocument();
    std::string error;
    ASSERT_EQ(SaveWorkInfoV4(Path("clean.tvd"), doc.get(), &error), 0) << error;
    const std::filesystem::path file = folder_.path() / "kept.tvd";
    for (int subVersion : {6, 5}) {
      SCOPED_TRACE(subVersion);
      std::ofstream(file, std::ios::binary) << "the older file";
      c.spoil(*doc);
      const std::wstring path = Utf8ToWide(file.string());
      const int saved = subVersion == 6 ? SaveWorkInfoV4(path, doc.get(), &error) : SaveWorkInfoV3(path, doc.get(), 5, &error);
      EXPECT_EQ(saved, 1);
      EXPECT_NE(error.find(c.reason), std::string::npos) << error;
      EXPECT_EQ(FileBytes(file), "the older file");
    }
    // The writer that is not asked to store anything (Encode) still lays the bytes out.
    EXPECT_FALSE(EncodeV4(*doc).empty());
  }
  EXPECT_TRUE(ui_->messages().empty());
}

}  // namespace
