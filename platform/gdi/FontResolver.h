#pragma once
// Face names as documents, settings and dialogs carry them ("Arial", "ＭＳ ゴシック", "Meiryo"
// and the like) mapped to fonts installed here, through fontconfig.

#include <string>

namespace gdi {

struct ResolvedFont {
  std::string family;  // UTF-8 family name, as Pango and fontconfig take it
  std::string file;    // the font file, for writers that embed fonts; empty when unknown
  int index = 0;       // face index inside that file
};

// The installed font that stands in for `faceName`. The Japanese Windows faces go to an
// installed Japanese family of the same kind (gothic or mincho), other names to what
// fontconfig matches for them; an empty or unknown name gets fontconfig's default sans
// font. The family is never empty while any font is installed. Results are cached.
ResolvedFont ResolveFont(const std::wstring& faceName);

// True when `faceName` stands for a font installed here: a Japanese Windows face while any
// Japanese font is installed, or a name that fontconfig matches by itself or through its
// aliases (such as "Arial" to a metric-compatible family) rather than through the generic
// fallback. Results are cached.
bool IsFaceMapped(const std::wstring& faceName);

}  // namespace gdi
