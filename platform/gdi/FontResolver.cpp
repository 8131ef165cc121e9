/*
 * Maps face names to installed fonts through fontconfig, and tells whether a name reaches a real
 * font or only the generic fallback. ResolveFont and IsFaceMapped each keep a process-wide cache
 * under their own mutex, and call Match or MatchMapsFace only on a miss. Both paths first pass the
 * name to ClassifyFace. ClassifyFace folds the spelling with FoldName and sorts Japanese Windows
 * faces into gothic or mincho, fixed or proportional. Japanese kinds search the family lists of
 * Candidates, with AnyJapaneseFont as the last resort; other names go to fontconfig as written.
 */
#include "platform/gdi/FontResolver.h"

#include <fontconfig/fontconfig.h>

#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/codepage.h"

namespace gdi {
namespace {

struct PatternDeleter {
  void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
using PatternPtr = std::unique_ptr<FcPattern, PatternDeleter>;

enum class JapaneseKind { None, Gothic, PGothic, Mincho, PMincho };

// Fixed-pitch faces prefer the fixed-pitch IPA families, proportional faces the P families;
// the other families are further choices when IPA is not installed.
const std::vector<const char*>& Candidates(JapaneseKind kind) {
  static const std::vector<const char*> gothic = {"IPAGothic", "IPAPGothic", "Noto Sans CJK JP",
                                                  "Noto Sans JP", "VL Gothic", "TakaoGothic"};
  static const std::vector<const char*> pgothic = {"IPAPGothic", "IPAGothic", "Noto Sans CJK JP",
                                                   "Noto Sans JP", "VL PGothic", "TakaoPGothic"};
  static const std::vector<const char*> mincho = {"IPAMincho", "IPAPMincho", "Noto Serif CJK JP",
                                                  "Noto Serif JP", "TakaoMincho"};
  static const std::vector<const char*> pmincho = {"IPAPMincho", "IPAMincho", "Noto Serif CJK JP",
                                                   "Noto Serif JP", "TakaoPMincho"};
  static const std::vector<const char*> none;
  switch (kind) {
    case JapaneseKind::Gothic: return gothic;
    case JapaneseKind::PGothic: return pgothic;
    case JapaneseKind::Mincho: return mincho;
    case JapaneseKind::PMincho: return pmincho;
    case JapaneseKind::None: break;
  }
  return none;
}

// Folds full-width ASCII (as in "ＭＳ ゴシック") to ASCII and drops spaces and case, so that
// the spellings of one face compare equal.
std::wstring FoldName(const std::wstring& name) {
  std::wstring out;
  for (wchar_t c : name) {
    // Example: "Ｍ" (U+FF2D) minus 0xFEE0 is "M", which the next steps lower to "m". The
    // ideographic space 0x3000 is dropped, so "ＭＳ ゴシック" folds to "msゴシック", a key of ClassifyFace's
    // table.
    if (c >= 0xFF01 && c <= 0xFF5E) c = wchar_t(c - 0xFEE0);
    if (c == L' ' || c == 0x3000 || c == L'-' || c == L'_') continue;
    if (c >= L'A' && c <= L'Z') c = wchar_t(c - L'A' + L'a');
    out += c;
  }
  return out;
}

JapaneseKind ClassifyFace(const std::wstring& faceName) {
  // Keys must already be in folded form (lower case, no spaces, hyphens or underscores), because
  // lookup uses FoldName's result; a key with capitals or spaces would never match.
  static const std::map<std::wstring, JapaneseKind> known = {
      {L"msゴシック", JapaneseKind::Gothic},     {L"msgothic", JapaneseKind::Gothic},
      {L"mspゴシック", JapaneseKind::PGothic},   {L"mspgothic", JapaneseKind::PGothic},
      {L"msuigothic", JapaneseKind::PGothic},    {L"meiryo", JapaneseKind::PGothic},
      {L"メイリオ", JapaneseKind::PGothic},      {L"meiryoui", JapaneseKind::PGothic},
      {L"yugothic", JapaneseKind::PGothic},      {L"游ゴシック", JapaneseKind::PGothic},
      {L"yugothicui", JapaneseKind::PGothic},    {L"hgゴシックm", JapaneseKind::Gothic},
      {L"ms明朝", JapaneseKind::Mincho},         {L"msmincho", JapaneseKind::Mincho},
      {L"msp明朝", JapaneseKind::PMincho},       {L"mspmincho", JapaneseKind::PMincho},
      {L"yumincho", JapaneseKind::PMincho},      {L"游明朝", JapaneseKind::PMincho},
      {L"hg明朝e", JapaneseKind::Mincho},
  };
  const std::wstring folded = FoldName(faceName);
  if (auto it = known.find(folded); it != known.end()) return it->second;
  // Other names written in Japanese still need Japanese glyphs.
  bool japanese = false;
  for (wchar_t c : faceName) {
    // Hiragana, katakana (U+3040–U+30FF) and the common CJK ideographs (U+4E00–U+9FFF) mark a
    // Japanese name; folding leaves these ranges unchanged.
    if ((c >= 0x3040 && c <= 0x30FF) || (c >= 0x4E00 && c <= 0x9FFF)) japanese = true;
  }
  if (!japanese) return JapaneseKind::None;
  // An unlisted Japanese name is mincho when it contains 明朝 (so "HG明朝B" is Mincho) and gothic
  // otherwise; the proportional kinds come only from the table.
  return folded.find(L"明朝") != std::wstring::npos ? JapaneseKind::Mincho : JapaneseKind::Gothic;
}

bool CoversJapanese(FcPattern* font) {
  FcLangSet* langs = nullptr;
  if (FcPatternGetLangSet(font, FC_LANG, 0, &langs) != FcResultMatch || !langs) return false;
  return FcLangSetHasLang(langs, reinterpret_cast<const FcChar8*>("ja")) == FcLangEqual;
}

PatternPtr AnyJapaneseFont() {
  PatternPtr want(FcPatternCreate());
  if (!want) return nullptr;
  FcPatternAddString(want.get(), FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
  std::unique_ptr<FcObjectSet, decltype(&FcObjectSetDestroy)> objects(
      FcObjectSetBuild(FC_FAMILY, FC_FILE, FC_INDEX, FC_LANG, nullptr), &FcObjectSetDestroy);
  if (!objects) return nullptr;
  std::unique_ptr<FcFontSet, decltype(&FcFontSetDestroy)> fonts(
      FcFontList(nullptr, want.get(), objects.get()), &FcFontSetDestroy);
  if (!fonts || fonts->nfont < 1) return nullptr;
  // The font set owns its patterns and frees them when fonts goes out of scope; the extra
  // reference keeps the returned pattern alive until PatternPtr drops it.
  FcPatternReference(fonts->fonts[0]);
  return PatternPtr(fonts->fonts[0]);
}

// The pattern's families are tried in order: the candidate list plus a "ja" language for a
// Japanese kind, otherwise the UTF-8 name, with "sans-serif" always last so an empty or unknown
// name still lands on the configured default. If FcInit or FcPatternCreate fails, an empty
// ResolvedFont is returned.
ResolvedFont Match(const std::wstring& faceName) {
  ResolvedFont out;
  if (!FcInit()) return out;
  PatternPtr pattern(FcPatternCreate());
  if (!pattern) return out;
  const JapaneseKind kind = ClassifyFace(faceName);
  if (kind != JapaneseKind::None) {
    for (const char* family : Candidates(kind))
      FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    FcPatternAddString(pattern.get(), FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
  } else if (!faceName.empty()) {
    const std::string utf8 = WideToUtf8(faceName);
    FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(utf8.c_str()));
  }
  FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
  // Both substitutions must run before FcFontMatch; without them configured aliases and defaults
  // are not applied.
  FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
  FcDefaultSubstitute(pattern.get());
  FcResult result = FcResultNoMatch;
  PatternPtr match(FcFontMatch(nullptr, pattern.get(), &result));
  if (!match) return out;
  // Because "sans-serif" is in the list, a Japanese request can still match a font without
  // Japanese coverage. That match is replaced, or kept when no Japanese font is installed.
  if (kind != JapaneseKind::None && !CoversJapanese(match.get())) {
    // None of the usual families is installed: any font that covers Japanese will do.
    if (PatternPtr any = AnyJapaneseFont()) match = std::move(any);
  }
  FcChar8* value = nullptr;
  // value points into match; assigning it to the std::string copies it before match is destroyed.
  // Only the first family value is read.
  if (FcPatternGetString(match.get(), FC_FAMILY, 0, &value) == FcResultMatch && value)
    out.family = reinterpret_cast<const char*>(value);
  if (FcPatternGetString(match.get(), FC_FILE, 0, &value) == FcResultMatch && value)
    out.file = reinterpret_cast<const char*>(value);
  int index = 0;
  if (FcPatternGetInteger(match.get(), FC_INDEX, 0, &index) == FcResultMatch) out.index = index;
  return out;
}

}  // namespace

ResolvedFont ResolveFont(const std::wstring& faceName) {
  static std::mutex mutex;
  static std::map<std::wstring, ResolvedFont> cache;
  std::lock_guard<std::mutex> lock(mutex);
  if (auto it = cache.find(faceName); it != cache.end()) return it->second;
  ResolvedFont resolved = Match(faceName);
  // Only results with a family are cached, so a failed lookup is retried on the next call. The key
  // is the name exactly as given, so "Meiryo" and "meiryo" get separate entries.
  if (!resolved.family.empty()) cache.emplace(faceName, resolved);
  return resolved;
}

namespace {
bool IsGenericFamily(const std::string& family) {
  static const char* const kGeneric[] = {"sans-serif", "serif", "monospace", "cursive", "fantasy",
                                         "system-ui", "emoji", "math", "sans", "mono"};
  for (const char* g : kGeneric)
    if (family == g) return true;
  return false;
}

// Only A–Z are folded; every other byte, including each byte of a multi-byte UTF-8 character, must
// match exactly. Strings of different byte length are never equal.
bool SameFamily(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

bool MatchMapsFace(const std::wstring& faceName) {
  if (faceName.empty() || !FcInit()) return false;
  // For Japanese faces the answer depends only on whether some font covers Japanese, the same last
  // resort Match uses.
  if (ClassifyFace(faceName) != JapaneseKind::None) return AnyJapaneseFont() != nullptr;
  PatternPtr pattern(FcPatternCreate());
  if (!pattern) return false;
  const std::string utf8 = WideToUtf8(faceName);
  FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(utf8.c_str()));
  FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
  FcDefaultSubstitute(pattern.get());
  // The families the name itself brings: the name and what the configuration binds to it
  // strongly (metric aliases such as "Arial" to "Liberation Sans"), up to the first family the
  // configuration only appends as a weak fallback.
  std::vector<std::string> own;
  FcPatternIter iter;
  if (FcPatternFindIter(pattern.get(), &iter, FC_FAMILY)) {
    const int n = FcPatternIterValueCount(pattern.get(), &iter);
    for (int i = 0; i < n; ++i) {
      FcValue v;
      FcValueBinding binding = FcValueBindingWeak;
      if (FcPatternIterGetValue(pattern.get(), &iter, i, &v, &binding) != FcResultMatch) break;
      // The first value is kept even when weakly bound, because it is the name itself. After it, a
      // weak binding, a non-string value or a generic family ends the run. Example: a
      // configuration that strongly binds "Liberation Sans" to "Arial" gives own = {"Arial",
      // "Liberation Sans"}, so a match on Liberation Sans counts as mapped.
      if (v.type != FcTypeString || (i > 0 && binding == FcValueBindingWeak)) break;
      std::string family = reinterpret_cast<const char*>(v.u.s);
      if (IsGenericFamily(family)) break;
      own.push_back(std::move(family));
    }
  }
  FcResult result = FcResultNoMatch;
  PatternPtr match(FcFontMatch(nullptr, pattern.get(), &result));
  if (!match) return false;
  FcChar8* value = nullptr;
  for (int i = 0; FcPatternGetString(match.get(), FC_FAMILY, i, &value) == FcResultMatch && value; ++i) {
    const std::string family = reinterpret_cast<const char*>(value);
    for (const std::string& o : own)
      if (SameFamily(o, family)) return true;
  }
  return false;
}
}  // namespace

// Unlike ResolveFont, false answers are cached too, the one for an empty name included.
bool IsFaceMapped(const std::wstring& faceName) {
  static std::mutex mutex;
  static std::map<std::wstring, bool> cache;
  std::lock_guard<std::mutex> lock(mutex);
  if (auto it = cache.find(faceName); it != cache.end()) return it->second;
  const bool mapped = MatchMapsFace(faceName);
  cache.emplace(faceName, mapped);
  return mapped;
}

}  // namespace gdi

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TV_GDI_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(TV_GDI_ASAN)
// fontconfig loses a few blocks while it parses its configuration files, once per process.
// They are not ours to free; keep them out of the leak reports of sanitized builds. Weak, so
// that a program with its own list of suppressions keeps it.
extern "C" __attribute__((weak, used)) const char* __lsan_default_suppressions() {
  // One suppression per line: leaks whose stack passes through the fontconfig library.
  return "leak:libfontconfig.so\n";
}
#endif
