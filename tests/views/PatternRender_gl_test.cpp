/*
 * Draws pattern documents through an offscreen GL frame of 512 x 512 pixels and checks the colours
 * of single pixels, read back from the frame's cairo image surface. RenderedView connects a
 * PatternGLRenderer to a GlViewFrame through hooks: either the renderer renders every frame, or a
 * frame key decides whether the kept picture can be shown again. Each test changes display globals
 * or the document, calls Draw, then probes pixels through At or AtPattern against expected colours
 * within a tolerance. Later tests check that a renderer which keeps state draws exactly what a
 * fresh renderer draws, sharing the kept view's context, and that it reads the pattern or marks
 * only after a notice.
 */
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/EglContext.h"
#include "views/GlViewFrame.h"
#include "views/PatternGLRenderer.h"
#include "views/PatternViewFixture.h"

namespace {

using viewtest::PatternViewDoc;

// Channels from 0 to 255 as read from one pixel; -1000 in every channel marks a probe outside the
// frame.
struct Rgb {
  int r, g, b;
};

// The document of PatternViewDoc drawn through a GL frame of 512 x 512 pixels; with
// `keepPicture` as the view draws it, keeping its picture while the frame key holds.
struct RenderedView : PatternViewDoc {
  // Without keepPicture the frame calls Render on every Draw; with it, the frame key and DrawFrame
  // take its place, and `extra` is never called.
  explicit RenderedView(bool keepPicture = false) {
    SelectSoftwareRenderer();
    renderer.SetDocument(doc.get());
    GlViewFrame::Hooks hooks;
    hooks.initGL = [this] { renderer.InitGL(); };
    if (keepPicture) {
      // Prepare runs before FrameKey, so any notice received since the last frame is taken into
      // the key that decides whether the picture is kept.
      hooks.frameKey = [this] {
        renderer.Prepare();
        return renderer.FrameKey(core.viewport);
      };
      hooks.render = [this] { renderer.DrawFrame(core.viewport); };
    } else {
      hooks.render = [this] {
        renderer.Render(core.viewport);
        // Lets a test draw its own GL after the pattern, within the same frame.
        if (extra) extra();
      };
    }
    // Each wide character is cast to char, and the text is collected so that a failed Draw can
    // print it.
    hooks.report = [this](const std::wstring& t) { reports += std::string(t.begin(), t.end()); };
    frame = std::make_unique<GlViewFrame>(hooks);
    // The frame size matches the 512 x 512 core of the fixture and the bounds that At checks.
    frame->OnSize(512, 512);
  }
  // The assertion returns only from this helper, so the test that called it goes on after a failed
  // frame.
  void Draw() { ASSERT_TRUE(frame->Draw()) << reports; }
  // Pattern point (x, y) on the centre of pixel (256, 256) at the given zoom.
  void Centre(double x, double y, double zoom) {
    // The extra 0.5 / zoom millimetres put the point on the centre of a pixel rather than on its
    // edge; at zoom 2 that is 0.25 mm.
    const PageGrid g = core.viewport.Grid();
    core.viewport.zoom = zoom;
    core.viewport.panX = 0.5 / zoom - (g.ms + x - g.GW / 2);
    core.viewport.panY = 0.5 / zoom - (g.mt + y - g.GH / 2);
  }
  Rgb At(int x, int y) const {
    // The sentinel lies far outside every tolerance, so any Colour check on a probe outside the
    // frame also fails, and ADD_FAILURE records the probe without stopping the test.
    if (x < 0 || y < 0 || x >= 512 || y >= 512) {
      ADD_FAILURE() << "probe outside the frame: " << x << "," << y;
      return Rgb{-1000, -1000, -1000};
    }
    cairo_surface_t* s = frame->surface();
    // Pending drawing must be flushed before the raw data is read.
    cairo_surface_flush(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    // Reads the pixel as cairo's native-endian 32-bit word at row offset y * stride, 4 bytes per
    // pixel; red is in bits 16-23, green in 8-15 and blue in 0-7.
    const std::uint32_t p =
        *reinterpret_cast<const std::uint32_t*>(data + y * cairo_image_surface_get_stride(s) + x * 4);
    return Rgb{int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF)};
  }
  Rgb AtPattern(double x, double y) const {
    const gdi::Point p = core.viewport.PatternToScreen(Point2(x, y));
    return At(p.x, p.y);
  }
  // The default tolerance of 3 absorbs rounding of float colours; grey 0.8 gives 204 and grey 0.6
  // gives 153.
  static bool Is(const Rgb& c, int r, int g, int b, int tolerance = 3) {
    return std::abs(c.r - r) <= tolerance && std::abs(c.g - g) <= tolerance && std::abs(c.b - b) <= tolerance;
  }
  PatternGLRenderer renderer;
  std::unique_ptr<GlViewFrame> frame;
  std::function<void()> extra;
  std::string reports;
};

::testing::AssertionResult Colour(const Rgb& c, int r, int g, int b, int tolerance = 3) {
  // Wrapping Is as an AssertionResult makes a failed check print the colour found next to the
  // colour expected.
  if (RenderedView::Is(c, r, g, b, tolerance)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << c.r << "," << c.g << "," << c.b << ") instead of (" << r << ","
                                       << g << "," << b << ")";
}

TEST(PatternRender, PaperIsWhiteWithAThreePixelShadow) {
  RenderedView v;
  v.Draw();
  // Paper corners (-15, -15) and (195, 282) lie on pixels (151, 108) and (361, 405).
  EXPECT_TRUE(Colour(v.At(250, 250), 255, 255, 255));
  // 359 is two pixels inside the paper's right edge at pixel 361.
  EXPECT_TRUE(Colour(v.At(359, 250), 255, 255, 255));
  // 363 is two pixels past that edge, inside the 3-pixel shadow.
  EXPECT_TRUE(Colour(v.At(363, 250), 0, 0, 0));   // shadow right of the paper
  EXPECT_TRUE(Colour(v.At(250, 407), 0, 0, 0));   // and below it
  // 366 is five pixels past the edge; the background there is neither shadow black nor paper
  // white.
  EXPECT_FALSE(Colour(v.At(366, 250), 0, 0, 0));  // background beyond the 3 pixels
  EXPECT_FALSE(Colour(v.At(366, 250), 255, 255, 255));
  // (153, 106) lies two pixels above the top edge of the paper at row 108.
  EXPECT_FALSE(Colour(v.At(153, 106), 0, 0, 0));  // no shadow above or left
}

TEST(PatternRender, GridLinesAtTheirSpacingAndDashedPageBorders) {
  RenderedView v;
  g_showGrid = true;
  dGridSizeMM = 10;
  v.core.viewport.panX = 0.5;  // vertical lines through pixel centres
  v.Draw();
  // Grid lines at pattern x = 10, 20, ... (pixels 176, 186, ...), grey 0.8.
  EXPECT_TRUE(Colour(v.At(176, 200), 204, 204, 204, 4));
  EXPECT_TRUE(Colour(v.At(186, 200), 204, 204, 204, 4));
  // 181 lies halfway between the lines at 176 and 186, so it stays paper white.
  EXPECT_TRUE(Colour(v.At(181, 200), 255, 255, 255));
  // The page border at pattern x = 0 is stippled grey 0.6 on white.
  int grey = 0, white = 0;
  // The border at pattern x = 0 falls on pixel column 166; rows 140 to 179 cover pattern y 17 to
  // 56.
  for (int y = 140; y < 180; ++y) {
    const Rgb c = v.At(166, y);
    if (RenderedView::Is(c, 153, 153, 153, 4)) ++grey;
    if (RenderedView::Is(c, 255, 255, 255)) ++white;
  }
  EXPECT_GE(grey, 15);
  EXPECT_GE(white, 15);
  // Every one of the 40 pixels must be either grey or white, and each colour must fill at least
  // 15, so the border can be neither solid nor missing.
  EXPECT_EQ(grey + white, 40);
}

TEST(PatternRender, AGridThatWouldNeedMillionsOfLinesIsSkipped) {
  RenderedView v;
  g_showGrid = true;
  dGridSizeMM = 1e-6;
  v.Draw();
  // With a spacing of a millionth of a millimetre the grid is left out, so the paper stays white
  // instead of turning solid grey.
  EXPECT_TRUE(Colour(v.At(250, 250), 255, 255, 255));
  std::vector<double> lines;
  // The same vector is used for all three calls, so the empty result of the last call also shows
  // that ComputeGridLines clears it first.
  ComputeGridLines(0.01, 1000, 1e9, 0, 1e9, lines);
  EXPECT_EQ(lines.size(), kMaxGridLines);
  ComputeGridLines(0.01, 1000, 180, 20, 30, lines);
  // From 20 to 30 in steps of 0.01, both ends included, there are 1000 steps and so 1001 lines.
  EXPECT_EQ(lines.size(), 1001u);
  ComputeGridLines(5, 0.3, 180, 0, 180, lines);
  EXPECT_TRUE(lines.empty());  // 1.5 pixels apart
}

TEST(PatternRender, RegistrationMarksOnTheFirstPageOnly) {
  RenderedView v;
  v.doc->pageColumns = 2;
  cutTomboType = 1;
  CutTomboLeftMM = CutTomboTopMM = 15.9;
  // At zoom 2 the 512 pixels span 256 mm, so centring on x = 90 shows pattern x from -38 to 218,
  // which holds both pages.
  v.Centre(90, 3.4, 2);
  v.Draw();
  // The 5 mm square at (L, T) from the paper corner: pattern (0.9, 0.9) to (5.9, 5.9).
  EXPECT_TRUE(Colour(v.AtPattern(3.4, 3.4), 0, 0, 0));
  // With 180 mm per page column (210 mm paper less two 15 mm margins) this is the same spot on the
  // second page, where no mark is drawn.
  EXPECT_TRUE(Colour(v.AtPattern(180 + 3.4, 3.4), 255, 255, 255));
}

TEST(PatternRender, FacesInTheirMaterialAndHighlightsInTheEditColour) {
  RenderedView v;
  const int blue = tvtest::AddMaterial(*v.doc->model, L"blue", 0, 0, 1);
  TKpart* a = v.AddSquare(10, 10, 20, blue);
  TKpart* b = v.AddSquare(40, 10, 20, blue);
  // Part a keeps its plain material; only part b's face is highlighted.
  b->faces[0]->highlighted = true;
  (void)a;
  v.Draw();
  EXPECT_TRUE(Colour(v.AtPattern(20, 20), 0, 0, 255));
  // The highlighted face shows the edit colour instead of its blue material.
  EXPECT_TRUE(Colour(v.AtPattern(50, 20), 255, 0, 0));
  g_faceDisplayMode = 1;
  v.Draw();
  // In face mode 1 faces are drawn white, whatever their material.
  EXPECT_TRUE(Colour(v.AtPattern(20, 20), 255, 255, 255));
}

TEST(PatternRender, DashedLineRunsInPatternMillimetres) {
  RenderedView v;
  // At zoom 4 each millimetre spans 4 pixels, so the 2 mm dash is 8 pixels and the 1 mm gap is 4
  // pixels.
  v.Centre(15, 20, 4);
  const double pattern[6] = {2, 1, -1, -1, -1, -1};
  v.extra = [&] {
    // Without blending, smoothing and depth testing, each pixel of the line is either black or
    // untouched.
    glDisable(GL_BLEND);
    glDisable(GL_LINE_SMOOTH);
    glDisable(GL_DEPTH_TEST);
    glColor3f(0, 0, 0);
    v.renderer.DrawDashedLine(0, 20, 30, 20, pattern);
  };
  v.Draw();
  // 2 mm on (8 px), 1 mm off (4 px), from pattern x = 0.
  const gdi::Point start = v.core.viewport.PatternToScreen(Point2(0, 20));
  std::string run;
  // Twenty-four pixels cover two periods of 12; the tolerance of 60 lets a pixel that is only
  // partly covered count as black.
  for (int x = start.x; x < start.x + 24; ++x) run += RenderedView::Is(v.At(x, start.y), 0, 0, 0, 60) ? '#' : '.';
  EXPECT_EQ(run, "########....########....");
}

// A flap on the top edge of a square: the sides run from the base to the outer corners.
struct FlapView : RenderedView {
  FlapView() {
    // Sets up a 20 mm square with its centre at zoom 6, so the 5 mm flap is 30 pixels wide.
    part = AddSquare(20, 20, 20);
    Centre(30, 25, 6);
    // Finds the edge whose first half-edge runs level at part y = 0, the square's top edge, since
    // pattern y grows downwards; pos2d is relative to the part.
    for (TKedge* e : part->edges) {
      PMhalfedge* h = e->halfedgeA;
      if (std::abs(h->pos2d.y - h->next->pos2d.y) < 1e-9 && h->pos2d.y < 1e-9) edge = e;
    }
    edge->lineType = TKedge::kFlapMountain;
    PMflap& flap = edge->halfedgeA->flap;
    flap.present = true;
    flap.width = 5;
    flap.ComputeOutline();
    // A black flap lets the `dark` probes find its lines.
    for (float& c : flap.color) c = 0;
  }
  Point2 Mid(const Point2& p, const Point2& q) const {
    // Adds the part's offset to turn part coordinates into sheet coordinates.
    return Point2(part->x + (p.x + q.x) / 2, part->y + (p.y + q.y) / 2);
  }
  TKpart* part = nullptr;
  TKedge* edge = nullptr;
};

TEST(PatternRender, FlippedSheetShowsOnlyTheOuterFlapSide) {
  for (bool flipped : {false, true}) {
    FlapView v;
    v.doc->sheet->flipped = flipped;
    v.Draw();
    const PMhalfedge* h = v.edge->halfedgeA;
    const PMflap& flap = h->flap;
    auto dark = [&](const Point2& p) {
      const Rgb c = v.AtPattern(p.x, p.y);
      // A threshold of 160 rather than 0 lets lines that are smoothed but not fully covered count
      // as dark.
      return c.r < 160 && c.g < 160 && c.b < 160;
    };
    // The outer side of the flap shows on both faces of the sheet; its slanted sides show only
    // when the sheet is not flipped.
    EXPECT_TRUE(dark(v.Mid(flap.outer1, flap.outer2))) << flipped;
    EXPECT_EQ(dark(v.Mid(h->next->pos2d, flap.outer1)), !flipped) << flipped;
    EXPECT_EQ(dark(v.Mid(flap.outer2, h->pos2d)), !flipped) << flipped;
  }
}

TEST(PatternRender, OffsetBandPaintsPastTheCutLine) {
  for (bool overlapPaint : {false, true}) {
    RenderedView v;
    const int blue = tvtest::AddMaterial(*v.doc->model, L"blue", 0, 0, 1);
    v.AddSquare(20, 20, 20, blue);
    v.doc->overlapPaint = overlapPaint;
    // A 3 mm band, while flaps are not drawn.
    iVirtualFlapHeightMM = 3;
    v.doc->bDrawFlap = false;
    v.Centre(30, 30, 4);
    v.Draw();
    // 1.5 mm left of the part's left side and below its bottom-right corner.
    const Rgb side = v.AtPattern(18.5, 30);
    // (41, 41) is about 1.41 mm diagonally out from the corner at (40, 40), inside the 3 mm band.
    const Rgb corner = v.AtPattern(41, 41);
    if (overlapPaint) {
      EXPECT_TRUE(Colour(side, 0, 0, 255));
      EXPECT_TRUE(Colour(corner, 0, 0, 255));
    } else {
      EXPECT_TRUE(Colour(side, 255, 255, 255));
      EXPECT_TRUE(Colour(corner, 255, 255, 255));
    }
    EXPECT_TRUE(Colour(v.AtPattern(15, 30), 255, 255, 255));  // 5 mm out: beyond the band
  }
}

// Pixels of the view's last frame that differ from the same document drawn by a renderer that
// has kept nothing, in a context sharing the textures (as the two views' contexts do).
int DifferingFromAFreshRender(RenderedView& kept) {
  PatternGLRenderer fresh;
  fresh.SetDocument(kept.doc.get());
  fresh.rotationLineShown = kept.renderer.rotationLineShown;
  fresh.rotationPart = kept.renderer.rotationPart;
  fresh.rotationLine[0] = kept.renderer.rotationLine[0];
  fresh.rotationLine[1] = kept.renderer.rotationLine[1];
  GlViewFrame::Hooks hooks;
  hooks.initGL = [&] { fresh.InitGL(); };
  hooks.render = [&] { fresh.Render(kept.core.viewport); };
  // The fresh frame's context shares objects with the kept one, so texture ids stored in the
  // document's materials are valid in both frames.
  GlViewFrame frame(hooks, [&] { return static_cast<const EglContext*>(kept.frame->context()); });
  frame.OnSize(512, 512);
  if (!frame.Draw()) {
    ADD_FAILURE() << "the fresh frame was not drawn";
    return -1;
  }
  cairo_surface_t* a = kept.frame->surface();
  cairo_surface_t* b = frame.surface();
  cairo_surface_flush(a);
  cairo_surface_flush(b);
  const int stride = cairo_image_surface_get_stride(a);
  // Both buffers are then indexed with the single stride of a.
  if (stride != cairo_image_surface_get_stride(b)) {
    ADD_FAILURE() << "the frames differ in size";
    return -1;
  }
  const unsigned char* pa = cairo_image_surface_get_data(a);
  const unsigned char* pb = cairo_image_surface_get_data(b);
  int differing = 0;
  for (int y = 0; y < 512; ++y)
    for (int x = 0; x < 512; ++x)
      for (int k = 0; k < 3; ++k) differing += pa[y * stride + x * 4 + k] != pb[y * stride + x * 4 + k];
  return differing;
}

TEST(PatternRender, MaterialWithoutTextureNameGetsItsOwnTexture) {
  RenderedView v;
  // The material is made without a texture; the renderer has to make one on first use.
  const int textured = tvtest::AddTexturedMaterial(*v.doc->model, L"tex", 64);
  PMmaterial* m = v.doc->model->materials[textured];
  ASSERT_FALSE(m->HasTexture());
  v.AddSquare(10, 10, 20, textured);
  // A texture is left bound in the frame's context before the first frame, to show that the
  // renderer makes its own texture instead of uploading into whatever happens to be bound.
  GLuint stray = 0;
  v.extra = [&] {};
  ASSERT_TRUE(v.frame->MakeCurrent());
  glGenTextures(1, &stray);
  glBindTexture(GL_TEXTURE_2D, stray);
  // The context is released so that Draw makes it current itself.
  EglContext::ReleaseCurrent();
  v.Draw();
  EXPECT_TRUE(m->HasTexture());
  EXPECT_NE(static_cast<GLuint>(m->textureId), stray);
  const int first = m->textureId;
  v.Draw();
  EXPECT_EQ(m->textureId, first);  // made once
  ASSERT_TRUE(v.frame->MakeCurrent());
  GLint width = -1;
  glBindTexture(GL_TEXTURE_2D, stray);
  // A texture object with no image uploaded reports width 0 at level 0.
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
  EglContext::ReleaseCurrent();
  EXPECT_EQ(width, 0);  // nothing was uploaded into the texture that happened to be bound
  m->DeleteTexture();
}

}  // namespace

// A view that has drawn a frame, then sees a change with the document's notice of it, draws
// what a view made afresh after the change draws: nothing kept from the earlier frame outlives
// what it was made from. A change of the selection or the highlights needs only the notice of
// marks.
TEST(PatternRender, KeptDrawingFollowsEveryChange) {
  // A change is applied to a view that has already drawn a frame; the view is then given the
  // matching notice.
  struct Change {
    const char* name;
    std::function<void(PMdoc&)> apply;
    // When set: a frame is drawn after `apply`, then this takes the change back.
    std::function<void(PMdoc&)> undo = nullptr;
    // Set when only marks change; the view then gets MarksChanged instead of PatternChanged.
    bool marksOnly = false;
  };
  const std::vector<Change> changes = {
      {"part moved", [](PMdoc& d) { d.sheet->parts[1]->x += 7; }},
      {"corner moved", [](PMdoc& d) { d.sheet->parts[0]->faces[0]->corners[0]->pos2d.x -= 3; }},
      {"flaps toggled",
       [](PMdoc& d) {
         d.bDrawFlap = !d.bDrawFlap;
         ClassifyPatternEdges(d.sheet, &d);
         d.sheet->UpdateBounds(true);
       }},
      {"face mode white", [](PMdoc&) { g_faceDisplayMode = 1; }},
      {"face mode shaded", [](PMdoc&) { g_faceDisplayMode = 2; }},
      {"overlap paint", [](PMdoc& d) { d.overlapPaint = !d.overlapPaint; }},
      {"neighbour fill",
       [](PMdoc& d) {
         d.overlapPaint = true;
         bPaintFlapWithNeighboringFaceInsteadOfOffsetFill = true;
       }},
      {"fold emphasis", [](PMdoc&) { g_emphasizeFoldLines = true; }},
      {"material of a face",
       [](PMdoc& d) { d.sheet->parts[0]->faces[1]->material = tvtest::AddMaterial(*d.model, L"blue", 0, 0, 1); }},
      {"material colour", [](PMdoc& d) { d.model->materials[0]->baseColor[1] = 0.25f; }},
      {"line colour", [](PMdoc& d) { d.sheet->parts[0]->edges[0]->halfedgeA->edgeColor[0] = 1.0f; }},
      {"cut line style", [](PMdoc& d) { d.iCutLineType = 1; }},
      {"highlighted face", [](PMdoc& d) { d.sheet->parts[2]->faces[0]->highlighted = true; }, nullptr, true},
      {"overlap check",
       [](PMdoc& d) {
         g_checkCollisionOnMove = true;
         d.sheet->parts[1]->overlap = true;
       },
       nullptr, true},
      {"overlap marked under the overlap check",
       [](PMdoc& d) {
         g_checkCollisionOnMove = true;
         d.sheet->parts[1]->overlap = true;
       },
       [](PMdoc& d) { d.sheet->parts[1]->overlap = false; }, true},
      {"part selected under emphasis",
       [](PMdoc& d) {
         g_emphasizeFoldLines = true;
         d.sheet->parts[0]->selected = true;
       },
       nullptr, true},
      {"highlight cleared",
       [](PMdoc& d) { d.sheet->parts[2]->faces[0]->highlighted = true; },
       [](PMdoc& d) { d.sheet->parts[2]->faces[0]->highlighted = false; }, true},
      {"move undone", [](PMdoc& d) { d.sheet->parts[1]->x += 7; }, [](PMdoc& d) { d.sheet->parts[1]->x -= 7; }},
      {"flaps toggled and undone",
       [](PMdoc& d) {
         d.bDrawFlap = false;
         ClassifyPatternEdges(d.sheet, &d);
       },
       [](PMdoc& d) {
         d.bDrawFlap = true;
         ClassifyPatternEdges(d.sheet, &d);
       }},
  };
  // Each change gets a new view, so the globals it sets are reset by the fixture's destructor
  // before the next one.
  for (const Change& c : changes) {
    SCOPED_TRACE(c.name);
    RenderedView kept;
    tvtest::AddPartRowsPattern(*kept.doc, 6, 2, 12.0, 3.0);
    kept.Centre(40, 30, 3.0);
    kept.core.UpdateProjection();
    kept.Draw();
    auto notice = [&] { c.marksOnly ? kept.renderer.MarksChanged() : kept.renderer.PatternChanged(); };
    c.apply(*kept.doc);
    notice();
    // The frame drawn between the change and its undo builds state from the changed document,
    // which the undo must throw away.
    if (c.undo) {
      kept.Draw();
      c.undo(*kept.doc);
      notice();
    }
    // Taken before the last frame, so a change of marks alone must leave the count of pattern
    // reads as it was.
    const int reads = kept.renderer.batches().patternReads();
    kept.Draw();
    // A notice of marks reads the marks, not the pattern.
    if (c.marksOnly) {
      EXPECT_EQ(kept.renderer.batches().patternReads(), reads);
    }

    EXPECT_EQ(DifferingFromAFreshRender(kept), 0);
  }
}

// Frames that move the view or draw again what was drawn read nothing of the pattern: the arrays
// follow the document's notices alone.
TEST(PatternRender, FramesWithoutANoticeReadNothing) {
  RenderedView v;
  tvtest::AddPartRowsPattern(*v.doc, 6, 2, 12.0, 3.0);
  v.Centre(40, 30, 3.0);
  v.core.UpdateProjection();
  v.Draw();
  const PatternGLBatches& b = v.renderer.batches();
  const int reads = b.patternReads(), marks = b.markReads();
  // Three frames that only pan and zoom must read neither the pattern nor the marks.
  for (int i = 0; i < 3; ++i) {
    v.core.viewport.panX += 5;
    v.core.viewport.zoom *= 1.1;
    v.core.UpdateProjection();
    v.Draw();
  }
  EXPECT_EQ(b.patternReads(), reads);
  EXPECT_EQ(b.markReads(), marks);
  v.renderer.MarksChanged();
  v.Draw();
  EXPECT_EQ(b.patternReads(), reads);
  // A notice of marks reads the marks once and leaves the pattern alone.
  EXPECT_EQ(b.markReads(), marks + 1);
  v.renderer.PatternChanged();
  v.Draw();
  EXPECT_EQ(b.patternReads(), reads + 1);
}

// A view that keeps its OpenGL picture while the frame key holds shows, after any change and its
// notice, what a view made afresh shows; a change the picture does not show keeps the picture.
TEST(PatternRender, KeptPictureFollowsEveryChangeItShows) {
  struct Change {
    const char* name;
    std::function<void(RenderedView&)> apply;
    // When false, the next Draw must reuse the kept picture once.
    bool shown = true;  // false: the OpenGL picture stays as it was
  };
  const std::vector<Change> changes = {
      {"zoom", [](RenderedView& v) { v.core.viewport.zoom *= 1.25; }},
      {"pan", [](RenderedView& v) { v.core.viewport.panX += 3; }},
      {"grid", [](RenderedView&) { g_showGrid = true; }},
      {"grid size",
       [](RenderedView& v) {
         // Drawing with the grid first makes the kept picture hold it, so only the change of size
         // is tested.
         g_showGrid = true;
         v.Draw();
         dGridSizeMM *= 2;
       }},
      {"guides", [](RenderedView&) { g_showGuides = true; }},
      {"guide moved",
       [](RenderedView& v) {
         g_showGuides = true;
         v.Draw();
         g_guidePos.x += 20;
       }},
      {"registration marks", [](RenderedView&) { cutTomboType = 2; }},
      {"page columns", [](RenderedView& v) { ++v.doc->pageColumns; }},
      {"margins", [](RenderedView& v) { v.doc->paper.marginSide += 5; }},
      {"edit colour of a highlighted face",
       [](RenderedView& v) {
         v.doc->sheet->parts[0]->faces[0]->highlighted = true;
         v.Draw();
         g_colorTable[kColorEditElement] = 0x00FF8040;
       }},
      {"mountain colour under emphasis",
       [](RenderedView& v) {
         g_emphasizeFoldLines = true;
         v.Draw();
         g_colorTable[kColorMountainEdge] ^= 0x00FFFFFF;
         g_colorTable[kColorValleyEdge] ^= 0x00FFFFFF;
       }},
      {"wash colour",
       [](RenderedView& v) {
         g_emphasizeFoldLines = true;
         v.Draw();
         v.doc->plainMaterial.diffuse[3] = 0.2f;
       }},
      {"texture made again with the same name and image",
       [](RenderedView& v) {
         // ASSERT_TRUE returns only from this lambda. The texture is deleted and its image
         // inverted, so the next frame must make the texture again from the new pixels.
         PMmaterial* m = v.doc->model->materials.back();
         ASSERT_TRUE(m->HasTexture());
         m->DeleteTexture();
         RGBImage inverted = *m->glImage;
         for (unsigned char& byte : inverted.pixels) byte = static_cast<unsigned char>(255 - byte);
         m->glImage = SharedRGBImage(std::move(inverted));
       }},
      {"line transparency",
       [](RenderedView&) {
         bApplyTransparencyToEdgeDraw = bLineAlpha = true;
         dLineAlphaValue = 0.3;
       }},
      {"band width",
       [](RenderedView& v) {
         v.doc->overlapPaint = true;
         v.Draw();
         iVirtualFlapHeightMM += 2;
       }},
      {"material outlines", [](RenderedView& v) { v.doc->model->highlightedMaterial = v.doc->model->materials.back(); }},
      {"valley dashes", [](RenderedView& v) { v.doc->valleyDash[0] *= 3; }},
      {"white under dashes", [](RenderedView& v) { v.doc->bDrawWhiteBkLine = !v.doc->bDrawWhiteBkLine; }},
      {"picture added",
       [](RenderedView& v) {
         // Freed with the other pictures at the end of each case.
         auto* picture = new TKimage();
         picture->x = 20;
         picture->y = 10;
         picture->width = 30;
         picture->height = 15;
         v.doc->sheet->imagesAbove.push_back(picture);
       }},
      {"rotation line",
       [](RenderedView& v) {
         // The rotation line is renderer state, which DifferingFromAFreshRender copies to the
         // fresh view.
         v.renderer.rotationLineShown = true;
         v.renderer.rotationPart = v.doc->sheet->parts[0];
         v.renderer.rotationLine[0] = Point2(10, 10);
         v.renderer.rotationLine[1] = Point2(60, 40);
       }},
      {"edge numbers", [](RenderedView& v) { v.doc->bDrawNumber = !v.doc->bDrawNumber; }, false},
      {"fold angles", [](RenderedView& v) { v.doc->bDrawAngle = !v.doc->bDrawAngle; }, false},
      {"page numbers", [](RenderedView&) { g_showPageNumbers = true; }, false},
      {"part names", [](RenderedView&) { bDispPartsName = !bDispPartsName; }, false},
      {"length unit", [](RenderedView&) { iLengthUnitID = 1; }, false},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.name);
    RenderedView kept(true);
    tvtest::AddPartRowsPattern(*kept.doc, 6, 2, 12.0, 3.0);
    kept.Centre(40, 30, 3.0);
    kept.core.UpdateProjection();
    kept.Draw();
    c.apply(kept);
    // The command's hint: anything may have changed. A change that does not show keeps the
    // picture all the same.
    kept.renderer.PatternChanged();
    // Zoom and pan changes reach the projection only through this call.
    kept.core.UpdateProjection();
    // Taken before the Draw, so the difference counts only the frame that follows the change.
    const int reused = kept.frame->reusedFrames();
    kept.Draw();
    EXPECT_EQ(kept.frame->reusedFrames() - reused, c.shown ? 0 : 1);
    EXPECT_EQ(DifferingFromAFreshRender(kept), 0);
    // The sheet holds raw pointers, so the test frees the pictures it added before the next case.
    for (TKimage* picture : kept.doc->sheet->imagesAbove) delete picture;
    kept.doc->sheet->imagesAbove.clear();
  }
}
