#pragma once
// Outline text in OpenGL: each character code 0..254 of a face becomes one display list that
// draws the glyph's filled outline (front at z = 0, back at z = -0.3, sides between), one em
// high, and then moves the origin by the glyph's advance. The outlines come from Pango in the
// installed face that gdi::ResolveFont picks, flattened by Cairo and filled with the GLU
// tessellator. A list is compiled the first time its character is drawn; a context of the
// shared pair must be current for building, drawing and deleting.

#include <string>

struct GlyphMetricsFloat {
  float blackBoxX = 0, blackBoxY = 0;  // ink box, ems
  float originX = 0, originY = 0;      // top-left of the ink box from the origin, ems
  float cellIncX = 0, cellIncY = 0;    // advance, ems
};

// Metrics of the glyphs of the font built last (filled as glyphs are built).
extern GlyphMetricsFloat g_glyphMetrics[256];

constexpr float kGlyphExtrusion = 0.3f;

// Reserves 256 lists for the face and returns their base. "Font Build Failed" is shown when no
// list could be reserved; the base (0 then) is returned in either case.
int BuildGLOutlineFont(const std::wstring& faceName);
// Deletes the 256 lists of the base and forgets its face.
void DeleteGLOutlineFont(int listBase);
// Draws the text centred on the current origin: the characters' advances summed, the origin
// moved back by half of it, then each glyph's list called. Characters above 254 have no glyph
// and no advance.
void DrawGLOutlineText(const std::wstring& text, int listBase);
// The advance of the text in ems (building the glyphs it needs).
float GLOutlineTextAdvance(const std::wstring& text, int listBase);
// Whether the glyph of `code` has been compiled for the base yet.
bool GLOutlineGlyphBuilt(int listBase, int code);
