#include "output/PdfText.h"

#include <algorithm>
#include <cstdint>

#include "platform/codepage.h"

namespace {

std::wstring AsciiLower(const std::wstring& s) {
  std::wstring out = s;
  for (wchar_t& c : out)
    if (c >= L'A' && c <= L'Z') c = wchar_t(c - L'A' + L'a');
  return out;
}

// Text for a library call that takes a C string: no longer than libharu accepts and cut
// at its first NUL (the library would stop there anyway).
std::wstring Bounded(const std::wstring& text, std::size_t maxChars) {
  std::wstring s = text.substr(0, std::min(text.size(), maxChars));
  const std::size_t nul = s.find(L'\0');
  if (nul != std::wstring::npos) s.resize(nul);
  return s;
}

}  // namespace

std::string Utf8ForLibrary(const std::wstring& text) {
  std::wstring s = Bounded(text, 16000);
  for (wchar_t& c : s) {
    const auto u = static_cast<std::uint32_t>(c);
    if (u > 0xFFFF || (u >= 0xD800 && u <= 0xDFFF)) c = 0xFFFD;
  }
  return WideToUtf8(s);
}

std::string Encoded(unsigned codePage, const std::wstring& text) {
  // At most two bytes a character in every code page used here: well inside the library's
  // 65535-byte string limit.
  return WideToMultiByte(codePage, Bounded(text, 30000));
}

// The standard fonts a text element may name; Symbol and ZapfDingbats carry their own
// encoding, the others are set in WinAnsiEncoding.
const char* const kStandardFonts[] = {
    "Courier",           "Courier-Bold",          "Courier-Oblique", "Courier-BoldOblique",
    "Helvetica",         "Helvetica-Bold",        "Helvetica-Oblique",
    "Helvetica-BoldOblique", "Times-Roman",       "Times-Bold",      "Times-Italic",
    "Times-BoldItalic",  "Symbol",                "ZapfDingbats"};

const char* StandardFontFor(const std::wstring& face) {
  const std::wstring lower = AsciiLower(face);
  if (lower == L"times new roman") return "Times-Roman";
  for (const char* name : kStandardFonts)
    if (lower == AsciiLower(Utf8ToWide(name))) return name;
  return nullptr;
}

const char* EncodingOfStandardFont(const char* name) {
  const std::string n(name);
  return (n == "Symbol" || n == "ZapfDingbats") ? nullptr : "WinAnsiEncoding";
}

double ShiftJisTextWidth(const std::string& bytes, double size) {
  return ForEachShiftJisCharacter(bytes, size, [](double, const std::string&) {});
}
