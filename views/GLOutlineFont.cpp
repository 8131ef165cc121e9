/*
 * Builds extruded 3D text in OpenGL display lists from font outlines. BuildGLOutlineFont reserves
 * 256 lists and records the resolved font family under the list base; glyphs are made lazily,
 * since Prepare builds any missing glyph of a text before its advance is summed. Each glyph is
 * laid out with Pango and flattened to line contours by Cairo; GLU tessellates a front and a back
 * face, side quads join them, and the list ends with a translation by the advance so glCallLists
 * lays out a whole string.
 */
#include "views/GLOutlineFont.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <array>
#include <bitset>
#include <deque>
#include <map>
#include <vector>

#include "platform/UiServices.h"
#include "platform/gdi/FontResolver.h"

GlyphMetricsFloat g_glyphMetrics[256];

namespace {

constexpr int kGlyphCount = 255;    // codes 0..254 have glyphs
constexpr double kEmPixels = 256.0;  // outlines are taken at this size and scaled to one em

// Per list base: the family to draw with, which codes already have a compiled list, and their
// metrics.
struct FontLists {
  std::string family;
  std::bitset<256> built;
  GlyphMetricsFloat metrics[256];
};

// A function-local static, so the map is built on first use, before any font is registered.
std::map<int, FontLists>& Fonts() {
  static std::map<int, FontLists> fonts;
  return fonts;
}

using Contour = std::vector<std::array<double, 2>>;

// The flattened outline of one character, in ems with y up, and its metrics.
void GlyphOutline(const std::string& family, unsigned code, std::vector<Contour>& contours, GlyphMetricsFloat& m) {
  m = GlyphMetricsFloat{};
  // Control codes, including 0x7F..0x9F, get zero metrics and no contours, so their lists only
  // translate by a zero advance.
  if (code < 0x20 || (code >= 0x7F && code < 0xA0)) return;  // control codes: nothing to draw
  // A recording surface with no extents: only the path is wanted, nothing is rasterised.
  cairo_surface_t* surface = cairo_recording_surface_create(CAIRO_CONTENT_ALPHA, nullptr);
  cairo_t* cr = cairo_create(surface);
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* desc = pango_font_description_new();
  pango_font_description_set_family(desc, family.c_str());
  pango_font_description_set_absolute_size(desc, kEmPixels * PANGO_SCALE);
  pango_layout_set_font_description(layout, desc);
  pango_font_description_free(desc);
  // One character as UTF-8.
  char text[4];
  int len = 0;
  // Codes below 0x80 take one byte; higher codes up to 0xFE are encoded as two-byte UTF-8, so 0xE9
  // gives 0xC3 0xA9.
  if (code < 0x80) {
    text[len++] = static_cast<char>(code);
  } else {
    text[len++] = static_cast<char>(0xC0 | (code >> 6));
    text[len++] = static_cast<char>(0x80 | (code & 0x3F));
  }
  pango_layout_set_text(layout, text, len);
  // Pango measures y downward from the layout top; subtracting from the baseline turns y upward
  // with the baseline at 0.
  const double baseline = pango_layout_get_baseline(layout) / double(PANGO_SCALE);
  PangoRectangle ink, logical;
  pango_layout_get_extents(layout, &ink, &logical);
  pango_cairo_layout_path(cr, layout);
  // Flattening tolerance is in device units at the 256-pixel em, about 0.001 em.
  cairo_set_tolerance(cr, 0.25);
  cairo_path_t* path = cairo_copy_path_flat(cr);
  const double s = 1.0 / kEmPixels;
  if (path && path->status == CAIRO_STATUS_SUCCESS) {
    // Each record's header gives its length, header included, so i steps over the point entries; a
    // move_to or line_to carries its point at i + 1.
    for (int i = 0; i < path->num_data; i += path->data[i].header.length) {
      const cairo_path_data_t& d = path->data[i];
      switch (d.header.type) {
        case CAIRO_PATH_MOVE_TO:
          contours.emplace_back();
          [[fallthrough]];
        case CAIRO_PATH_LINE_TO:
          // Guards against a line_to that arrives before any move_to.
          if (contours.empty()) contours.emplace_back();
          contours.back().push_back({d.header.length > 1 ? path->data[i + 1].point.x * s : 0,
                                     d.header.length > 1 ? (baseline - path->data[i + 1].point.y) * s : 0});
          break;
        default:  // flattened: no curves; a close ends the contour, which is closed anyway
          break;
      }
    }
  }
  if (path) cairo_path_destroy(path);
  m.cellIncX = static_cast<float>(logical.width / double(PANGO_SCALE) * s);
  m.blackBoxX = static_cast<float>(ink.width / double(PANGO_SCALE) * s);
  m.blackBoxY = static_cast<float>(ink.height / double(PANGO_SCALE) * s);
  m.originX = static_cast<float>(ink.x / double(PANGO_SCALE) * s);
  m.originY = static_cast<float>((baseline - ink.y / double(PANGO_SCALE)) * s);
  g_object_unref(layout);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}

// Tessellator callbacks; combined vertices live in a deque that outlasts the polygon.
std::deque<std::array<GLdouble, 3>>* g_combined = nullptr;

void TessBegin(GLenum type) { glBegin(type); }
void TessVertex(void* v) { glVertex3dv(static_cast<const GLdouble*>(v)); }
void TessEnd() { glEnd(); }
// GLU asks for a new vertex where edges cross; the deque keeps earlier addresses stable as more
// are added, and it lives until gluTessEndPolygon has emitted every vertex.
void TessCombine(GLdouble coords[3], void*[4], GLfloat[4], void** out) {
  g_combined->push_back({coords[0], coords[1], coords[2]});
  *out = g_combined->back().data();
}

using TessFn = void (*)();

// One face of the glyph at depth z with its normal along nz.
void FillFace(const std::vector<Contour>& contours, double z, double nz) {
  GLUtesselator* tess = gluNewTess();
  if (!tess) return;
  // Points go into a deque rather than a vector because gluTessVertex keeps the pointer, and a
  // vector's reallocation would move earlier points.
  std::deque<std::array<GLdouble, 3>> points, combined;
  g_combined = &combined;
  gluTessCallback(tess, GLU_TESS_BEGIN, reinterpret_cast<TessFn>(&TessBegin));
  gluTessCallback(tess, GLU_TESS_VERTEX, reinterpret_cast<TessFn>(&TessVertex));
  gluTessCallback(tess, GLU_TESS_END, reinterpret_cast<TessFn>(&TessEnd));
  gluTessCallback(tess, GLU_TESS_COMBINE, reinterpret_cast<TessFn>(&TessCombine));
  // Nonzero winding fills overlapping contours of one glyph as a single area.
  gluTessProperty(tess, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_NONZERO);
  gluTessNormal(tess, 0, 0, nz);
  glNormal3d(0, 0, nz);
  gluTessBeginPolygon(tess, nullptr);
  for (const Contour& c : contours) {
    // Fewer than three points cannot enclose an area.
    if (c.size() < 3) continue;
    gluTessBeginContour(tess);
    for (const auto& p : c) {
      points.push_back({p[0], p[1], z});
      gluTessVertex(tess, points.back().data(), points.back().data());
    }
    gluTessEndContour(tess);
  }
  gluTessEndPolygon(tess);
  gluDeleteTess(tess);
  g_combined = nullptr;
}

void BuildGlyph(int base, FontLists& font, int code) {
  std::vector<Contour> contours;
  GlyphMetricsFloat m;
  GlyphOutline(font.family, static_cast<unsigned>(code), contours, m);
  font.metrics[code] = m;
  g_glyphMetrics[code] = m;
  // Each code owns list base + code, compiled once; glCallLists with glListBase set to the base
  // reaches it by code.
  glNewList(static_cast<GLuint>(base + code), GL_COMPILE);
  if (!contours.empty()) {
    FillFace(contours, 0.0, 1.0);
    // The back face lies kGlyphExtrusion ems behind, at negative z, facing the other way.
    FillFace(contours, -kGlyphExtrusion, -1.0);
    // The sides between the two faces.
    glBegin(GL_QUADS);
    for (const Contour& c : contours) {
      for (size_t i = 0; i < c.size(); ++i) {
        const auto& a = c[i];
        const auto& b = c[(i + 1) % c.size()];
        const double dx = b[0] - a[0], dy = b[1] - a[1];
        // (dy, −dx) points to the right of the edge's direction and is not scaled to unit length.
        glNormal3d(dy, -dx, 0);
        glVertex3d(a[0], a[1], 0);
        glVertex3d(a[0], a[1], -kGlyphExtrusion);
        glVertex3d(b[0], b[1], -kGlyphExtrusion);
        glVertex3d(b[0], b[1], 0);
      }
    }
    glEnd();
  }
  // Moving the origin by the advance makes the next called list draw after this glyph.
  glTranslatef(m.cellIncX, m.cellIncY, 0);
  glEndList();
  font.built.set(static_cast<size_t>(code));
}

FontLists* Find(int base) {
  auto it = Fonts().find(base);
  return it == Fonts().end() ? nullptr : &it->second;
}

// Builds the glyphs of the text that are missing; returns the advance in ems.
float Prepare(const std::wstring& text, int base, FontLists& font) {
  float advance = 0;
  for (wchar_t ch : text) {
    const unsigned code = static_cast<unsigned>(ch);
    // Codes of 255 and above are skipped here and in DrawGLOutlineText, adding no advance.
    if (code >= static_cast<unsigned>(kGlyphCount)) continue;
    if (!font.built.test(code)) BuildGlyph(base, font, static_cast<int>(code));
    advance += font.metrics[code].cellIncX;
  }
  return advance;
}

}  // namespace

int BuildGLOutlineFont(const std::wstring& faceName) {
  // Reserves lists base..base+255; a base of 0 means GL could not reserve them.
  const GLuint base = glGenLists(256);
  if (base == 0) {
    ShowMessage(L"Font Build Failed", MB_OK);
    return 0;
  }
  FontLists& font = Fonts()[static_cast<int>(base)];
  // A base reused after a deletion starts with no built glyphs.
  font = FontLists{};
  font.family = gdi::ResolveFont(faceName).family;
  return static_cast<int>(base);
}

void DeleteGLOutlineFont(int listBase) {
  if (listBase <= 0) return;
  glDeleteLists(static_cast<GLuint>(listBase), 256);
  Fonts().erase(listBase);
}

float GLOutlineTextAdvance(const std::wstring& text, int listBase) {
  FontLists* font = Find(listBase);
  return font ? Prepare(text, listBase, *font) : 0.0f;
}

bool GLOutlineGlyphBuilt(int listBase, int code) {
  const FontLists* font = Find(listBase);
  return font && code >= 0 && code < 256 && font->built.test(static_cast<size_t>(code));
}

void DrawGLOutlineText(const std::wstring& text, int listBase) {
  FontLists* font = Find(listBase);
  if (!font) return;
  // The glyphs are built before any list is called, and the total advance centres the text: an
  // advance of 3 ems starts the first glyph at −1.5.
  const float advance = Prepare(text, listBase, *font);
  std::vector<GLushort> codes;
  for (wchar_t ch : text)
    if (static_cast<unsigned>(ch) < static_cast<unsigned>(kGlyphCount)) codes.push_back(static_cast<GLushort>(ch));
  glPushMatrix();
  glTranslatef(-advance / 2, 0, 0);
  // GL_LIST_BIT saves the list base, so the caller's glListBase comes back after the calls.
  glPushAttrib(GL_LIST_BIT);
  glListBase(static_cast<GLuint>(listBase));
  if (!codes.empty()) glCallLists(static_cast<GLsizei>(codes.size()), GL_UNSIGNED_SHORT, codes.data());
  glPopAttrib();
  glPopMatrix();
}
