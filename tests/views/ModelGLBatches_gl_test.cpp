// The 3D view's arrays of a large model are made a range of faces at a time on a few threads,
// straight into the buffers' storage. Whatever the number of threads and the size of the ranges
// (ranges that cut parts, parts smaller than a range), and whether the arrays live in buffer
// objects or client memory, they are the ones made on one thread.

#define GL_GLEXT_PROTOTYPES 1
#include "views/ModelGLBatches.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "core/ColorTable.h"
#include "core/PMdoc.h"
#include "core/Settings.h"
#include "core/mesh/PMedge.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMmodel.h"
#include "core/mesh/PMobject.h"
#include "core/mesh/WorkerThreads.h"
#include "core/pattern/ExplodedView.h"
#include "core/pattern/FoldPose.h"
#include "core/pattern/TKsheet.h"
#include "core/unfold/CUnfolder.h"
#include "support/DocBuilder.h"
#include "support/EglTestContext.h"
#include "support/GlWithoutBufferObjects.h"
#include "support/LayoutGuard.h"
#include "views/CColorHolder.h"
#include "views/GlArrayBuffer.h"

namespace {

// What one Update made, as plain values.
struct Made {
  std::vector<std::uint8_t> corners, backShades, lines, checkedCorners, front, back, translucent, checked;
  std::size_t backCount = 0, translucentCount = 0;
  std::size_t frontCount = 0;
  std::vector<int> steps;  // corners, material, first, count of each front step
  std::vector<float> runs;  // width, own colour, its first vertex, colour, range span of each run
  std::vector<int> ranges;
  float lastColour[3] = {0, 0, 0};
  bool setsColour = false;
  std::size_t cornerCount = 0;
};

// The bytes an array holds, from its buffer object or its client memory.
std::vector<std::uint8_t> Bytes(const GlArrayBuffer& b, GLenum target = GL_ARRAY_BUFFER) {
  std::vector<std::uint8_t> out(b.bytes());
  if (out.empty()) return out;
  b.Bind();
  if (const void* p = b.Pointer(); p)
    std::memcpy(out.data(), p, out.size());
  else
    glGetBufferSubData(target, 0, static_cast<GLsizeiptr>(out.size()), out.data());
  GlArrayBuffer::UnbindAll();
  return out;
}

Made Make(PMdoc& doc, ModelGLBatches::Layout layout) {
  ModelGLBatches b;
  std::function<void()> pose;
  if (layout == ModelGLBatches::Layout::Animation) pose = [&doc] { PoseFoldAnimation(doc.animPos, &doc); };
  b.Update(doc, layout, true, pose);
  Made m;
  m.corners = Bytes(b.cornerBuffer());
  m.backShades = Bytes(b.backShadeBuffer());
  m.lines = Bytes(b.lineBuffer());
  m.checkedCorners = Bytes(b.checkedCornerBuffer());
  m.front = Bytes(b.frontBuffer(), GL_ELEMENT_ARRAY_BUFFER);
  m.back = Bytes(b.backBuffer(), GL_ELEMENT_ARRAY_BUFFER);
  m.translucent = Bytes(b.translucentBuffer(), GL_ELEMENT_ARRAY_BUFFER);
  m.checked = Bytes(b.checkedBuffer(), GL_ELEMENT_ARRAY_BUFFER);
  m.frontCount = b.frontCount();
  m.backCount = b.backCount();
  m.translucentCount = b.translucentCount();
  for (const ModelGLBatches::FrontStep& s : b.frontSteps()) m.steps.insert(m.steps.end(), {s.corners, s.material, s.first, s.count, static_cast<int>(s.firstCorner)});
  for (const ModelGLBatches::LineRun& r : b.lineRuns())
    m.runs.insert(m.runs.end(), {r.width, static_cast<float>(r.ownColour), static_cast<float>(r.ownColourFirst), r.colour[0],
                                 r.colour[1], r.colour[2], static_cast<float>(r.rangeBegin), static_cast<float>(r.rangeEnd)});
  for (const ModelGLBatches::LineRange& r : b.lineRanges()) m.ranges.insert(m.ranges.end(), {r.first, r.count});
  for (int k = 0; k < 3; ++k) m.lastColour[k] = b.lastLineColour()[k];
  m.setsColour = b.setsLineColour();
  m.cornerCount = b.cornerCount();
  b.Release();
  return m;
}

void ExpectSame(const Made& a, const Made& b, const std::string& what) {
  SCOPED_TRACE(what);
  EXPECT_EQ(a.cornerCount, b.cornerCount);
  EXPECT_EQ(a.corners, b.corners);
  EXPECT_EQ(a.backShades, b.backShades);
  EXPECT_EQ(a.lines, b.lines);
  EXPECT_EQ(a.checkedCorners, b.checkedCorners);
  EXPECT_EQ(a.front, b.front);
  EXPECT_EQ(a.back, b.back);
  EXPECT_EQ(a.translucent, b.translucent);
  EXPECT_EQ(a.checked, b.checked);
  EXPECT_EQ(a.frontCount, b.frontCount);
  EXPECT_EQ(a.backCount, b.backCount);
  EXPECT_EQ(a.translucentCount, b.translucentCount);
  EXPECT_EQ(a.steps, b.steps);
  EXPECT_EQ(a.runs, b.runs);
  EXPECT_EQ(a.ranges, b.ranges);
  EXPECT_EQ(std::memcmp(a.lastColour, b.lastColour, sizeof a.lastColour), 0);
  EXPECT_EQ(a.setsColour, b.setsColour);
}

// A sphere of quads and pole triangles, unfolded into parts, or with a second object (an open
// strip: boundary edges) and no pattern.
std::unique_ptr<PMdoc> Document(bool unfold) {
  tvtest::LayoutGuard guard;
  auto doc = tvtest::MakeDocument();
  PMobject* sphere = tvtest::AddQuadSphere(*doc->model, 8, 12);
  const int texture = tvtest::AddTexturedMaterial(*doc->model, L"texture", 16);
  const int colour = tvtest::AddMaterial(*doc->model, L"colour", 0.8f, 0.4f, 0.2f);
  for (std::size_t i = 0; i < sphere->faces.size(); ++i) sphere->faces[i]->material = (i / 5) % 3 ? texture : colour;
  if (!unfold) tvtest::AddOpenStrip(*doc->model, 3);
  tvtest::FinishModel(*doc->model);
  doc->patternScale = 40.0;
  g_layoutFitToPage = false;
  if (unfold) {
    EXPECT_TRUE(UnfoldDocument(*doc));
  }
  int k = 0;
  for (PMobject* o : doc->model->objects)
    for (PMedge* e : o->edges)
      if (++k % 7 == 0) e->mountain = !e->mountain;
  doc->iAngleEps = 150;
  return doc;
}

class ModelGLBatchesTest : public EglTest {
 protected:
  void SetUp() override {
    EglTest::SetUp();
    SetSettingsToDefaults();
    bUseEdgeColor = true;
    g_colorTable[kColorMountainEdge] = 0x002060E0;
    g_colorTable[kColorValleyEdge] = 0x00E06020;
    g_colorTable[kColorBoundaryEdge] = 0x0020A020;
  }
  void TearDown() override {
    SetWorkerThreadLimit(0);
    SetSettingsToDefaults();
    EglTest::TearDown();
  }
};

TEST_F(ModelGLBatchesTest, ArraysAreTheSameWhateverTheThreads) {
  auto doc = Document(true);
  ASSERT_TRUE(doc->sheet);
  ASSERT_GE(doc->sheet->parts.size(), 3u);
  doc->sheet->parts[1]->selected = true;
  doc->sheet->parts[0]->faces[1]->highlighted = true;
  auto unplaced = Document(false);  // the model layout, with its back shades
  ASSERT_FALSE(unplaced->sheet);
  unplaced->model->objects[0]->faces[3]->highlighted = true;

  using Layout = ModelGLBatches::Layout;
  struct Case {
    const char* name;
    PMdoc* doc;
    Layout layout;
    int separate;
    bool animation;
  };
  const std::vector<Case> cases = {
      {"pattern", doc.get(), Layout::Pattern, 0, false},
      {"pattern, parts apart", doc.get(), Layout::Pattern, 3, false},
      {"model", unplaced.get(), Layout::Model, 0, false},
      {"fold animation", doc.get(), Layout::Animation, 0, true},
  };
  for (const Case& c : cases) {
    iPartsSeparateIndex = c.separate;
    UpdateExplodedView(c.doc->model);
    c.doc->animRunning = c.animation;
    c.doc->animPos = 0.4;
    for (bool client : {false, true}) {
      tvtest::GlWithoutBufferObjects old(client);
      const std::string at = std::string(c.name) + (client ? ", client memory" : ", buffer objects");
      SetWorkerThreadLimit(1);
      const Made one = Make(*c.doc, c.layout);
      ASSERT_GT(one.cornerCount, 100u) << at;
      ASSERT_FALSE(one.lines.empty()) << at;
      // Ranges of one face, of a few (cutting parts), and larger than the model.
      for (std::size_t range : {1, 3, 7, 20, 100000}) {
        for (unsigned threads : {1u, 2u, 4u}) {
          SetWorkerThreadLimit(threads, range);
          ExpectSame(one, Make(*c.doc, c.layout),
                     at + ", " + std::to_string(threads) + " threads, ranges of " + std::to_string(range));
        }
      }
    }
    c.doc->animRunning = false;
  }
}

}  // namespace
