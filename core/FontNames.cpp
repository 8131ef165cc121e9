/*
 * Asks fontconfig for every installed font with its family, character set and symbol flag. Each
 * font is kept only if FontFaceListed accepts its coverage. The first family name of each kept
 * font is added once, in the order fontconfig lists them. The fontconfig objects are held in
 * unique_ptrs with matching destroy calls, so each early return frees them.
 */
#include "core/FontNames.h"

#include <fontconfig/fontconfig.h>

#include <memory>
#include <set>

#include "platform/codepage.h"

std::vector<std::wstring> g_fontNames;

bool FontFaceListed(bool coversLatin, bool coversJapanese, bool symbol) {
  // Any one of the three qualities is enough to list a font.
  return coversLatin || coversJapanese || symbol;
}

namespace {

struct PatternDeleter {
  void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
struct ObjectSetDeleter {
  void operator()(FcObjectSet* s) const { FcObjectSetDestroy(s); }
};
struct FontSetDeleter {
  void operator()(FcFontSet* s) const { FcFontSetDestroy(s); }
};

bool CoversAll(FcCharSet* set, std::initializer_list<std::pair<FcChar32, FcChar32>> ranges) {
  // Both ends of each range are included, and the scan stops at the first missing code point.
  for (const auto& [from, to] : ranges)
    for (FcChar32 c = from; c <= to; ++c)
      if (!FcCharSetHasChar(set, c)) return false;
  return true;
}

}  // namespace

std::vector<std::wstring> InstalledFontFaces() {
  std::vector<std::wstring> faces;
  // If fontconfig cannot start, the list is empty rather than an error.
  if (!FcInit()) return faces;
  std::unique_ptr<FcPattern, PatternDeleter> pattern(FcPatternCreate());
  std::unique_ptr<FcObjectSet, ObjectSetDeleter> objects(
      FcObjectSetBuild(FC_FAMILY, FC_CHARSET, FC_SYMBOL, static_cast<char*>(nullptr)));
  if (!pattern || !objects) return faces;
  // An empty pattern matches every font, and a null configuration means fontconfig's current one.
  std::unique_ptr<FcFontSet, FontSetDeleter> fonts(FcFontList(nullptr, pattern.get(), objects.get()));
  if (!fonts) return faces;
  std::set<std::wstring> seen;
  for (int i = 0; i < fonts->nfont; ++i) {
    FcPattern* font = fonts->fonts[i];
    FcCharSet* charset = nullptr;
    FcBool symbol = FcFalse;
    // The lookup result is ignored: a font without the property keeps FcFalse and counts as a
    // non-symbol font.
    FcPatternGetBool(font, FC_SYMBOL, 0, &symbol);
    // A font without a character set covers neither script, so it is listed only as a symbol font.
    const bool hasCharset = FcPatternGetCharSet(font, FC_CHARSET, 0, &charset) == FcResultMatch && charset;
    const bool latin = hasCharset && CoversAll(charset, {{0x41, 0x5A}, {0x61, 0x7A}});
    const bool japanese = hasCharset && CoversAll(charset, {{0x3042, 0x3042}, {0x4E00, 0x4E00}});
    if (!FontFaceListed(latin, japanese, symbol == FcTrue)) continue;
    // A family may carry several names (one per language); the first is the one to show.
    FcChar8* family = nullptr;
    if (FcPatternGetString(font, FC_FAMILY, 0, &family) != FcResultMatch || !family) continue;
    std::wstring name = Utf8ToWide(reinterpret_cast<const char*>(family));
    // The set drops repeated families, and the vector keeps the order in which each family first
    // appeared.
    if (seen.insert(name).second) faces.push_back(std::move(name));
  }
  return faces;
}
