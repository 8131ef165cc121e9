#pragma once
// Private to output/: text as the PDF export hands it to libharu: converted and bounded for the
// library's calls, the standard fonts a text element may name, and Shift-JIS text set one
// character at a time.

#include <string>

// libharu's UTF-8 encoder reads characters of up to three bytes: anything beyond the basic
// plane, and stray surrogates, become the replacement character.
std::string Utf8ForLibrary(const std::wstring& text);
// `text` in `codePage`, no longer than a library call takes and cut at its first NUL.
std::string Encoded(unsigned codePage, const std::wstring& text);

// The standard font a text element's face names (null for none), and the encoding it is set in
// (null for the fonts that carry their own).
const char* StandardFontFor(const std::wstring& face);
const char* EncodingOfStandardFont(const char* name);

// Text in the Japanese CID font with its Shift-JIS encoding, set one character at a time.
// Viewers that have no such font (every Linux viewer: the font is not embedded) take a Japanese
// font of the system and find each glyph through the character collection's Unicode table.
// There the half-width space is U+2002, which the usual Japanese fonts lack, so it was drawn as
// a missing-glyph box; and the widths the library writes for the half-width characters are the
// proportional ones, so the half-width glyphs drawn in their place overlapped. Each character
// is therefore placed at its own position, every single-byte character advancing by half an em
// and every double-byte one by a full em (the widths of the collection's half- and full-width
// characters), and spaces only advance.
inline bool IsShiftJisLead(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

template <typename Each>
double ForEachShiftJisCharacter(const std::string& bytes, double size, Each each) {
  double x = 0;
  for (std::size_t i = 0; i < bytes.size() && bytes[i] != '\0';) {
    const bool wide = IsShiftJisLead(static_cast<unsigned char>(bytes[i])) && i + 1 < bytes.size() && bytes[i + 1] != '\0';
    const std::size_t n = wide ? 2 : 1;
    const std::string character = bytes.substr(i, n);
    if (character != " ") each(x, character);
    x += size * (wide ? 1.0 : 0.5);
    i += n;
  }
  return x;
}

double ShiftJisTextWidth(const std::string& bytes, double size);
