/*
 * Converts between wide text and UTF-8, UTF-16 and the Windows code pages IconvName lists. UTF-8
 * and UTF-16 are encoded and decoded by hand. Code pages go through iconv with UTF-32LE as the
 * middle form, using converters cached per thread; RunIconv skips input that does not convert one
 * unit at a time while the caller appends its replacement. Decoding puts U+FFFD where input is
 * invalid, and encoding to a code page puts '?'. When iconv cannot open a converter, bytes are
 * read as Latin-1 and text is written as ASCII with '?'.
 */
#include "platform/codepage.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <memory>
#include <utility>

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Surrogates U+D800-U+DFFF and anything above U+10FFFF fail, so 0xDC80 or 0x110000 is not a scalar
// value.
bool IsValidScalar(std::uint32_t c) { return c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF); }

// glibc's names for the Windows code pages we read and write.
const char* IconvName(unsigned codePage) {
  // A null name marks a code page as unsupported; the callers then use 1252.
  switch (codePage) {
    case 932: return "CP932";
    case 936: return "CP936";
    case 949: return "CP949";
    case 950: return "CP950";
    case 1250: return "CP1250";
    case 1251: return "CP1251";
    case 1252: return "CP1252";
    case 1253: return "CP1253";
    case 1254: return "CP1254";
    case 1255: return "CP1255";
    case 1256: return "CP1256";
    case 1257: return "CP1257";
    case 1258: return "CP1258";
    default: return nullptr;
  }
}

struct IconvCloser {
  void operator()(void* cd) const { iconv_close(static_cast<iconv_t>(cd)); }
};
using IconvHandle = std::unique_ptr<void, IconvCloser>;

// Opening a converter loads a gconv module; readers convert thousands of short names, so the
// converters are kept per thread (by code page and direction) for the life of the thread.
iconv_t Converter(unsigned codePage, bool toWide) {
  // Each thread has its own map, so a converter and its shift state are never used by two threads
  // at once; the handles close when the thread ends.
  thread_local std::map<std::pair<unsigned, bool>, IconvHandle> cache;
  auto key = std::make_pair(codePage, toWide);
  auto it = cache.find(key);
  if (it == cache.end()) {
    const char* name = IconvName(codePage);
    iconv_t cd = toWide ? iconv_open("UTF-32LE", name) : iconv_open(name, "UTF-32LE");
    // A failed open is not cached, so each later call tries again; callers test for (iconv_t)-1.
    if (cd == reinterpret_cast<iconv_t>(-1)) return cd;
    it = cache.emplace(key, IconvHandle(cd)).first;
  }
  iconv_t cd = static_cast<iconv_t>(it->second.get());
  // A cached converter may still be in the state its last use left it in.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);  // back to the initial shift state
  return cd;
}

std::uint32_t ReadLe32(const char* p) {
  auto b = reinterpret_cast<const unsigned char*>(p);
  return std::uint32_t(b[0]) | (std::uint32_t(b[1]) << 8) | (std::uint32_t(b[2]) << 16) |
         (std::uint32_t(b[3]) << 24);
}

void AppendLe32(std::string& out, std::uint32_t c) {
  out += static_cast<char>(c & 0xFF);
  out += static_cast<char>((c >> 8) & 0xFF);
  out += static_cast<char>((c >> 16) & 0xFF);
  out += static_cast<char>((c >> 24) & 0xFF);
}

// Runs `cd` over the input in chunks. `onInvalid` is told how many input bytes were skipped so
// the caller can add its replacement; output is whatever iconv produced.
template <typename OnInvalid>
std::string RunIconv(iconv_t cd, const char* data, std::size_t length, std::size_t skipUnit,
                     OnInvalid onInvalid) {
  std::string out;
  char buffer[4096];
  char* in = const_cast<char*>(data);
  std::size_t inLeft = length;
  while (inLeft > 0) {
    char* outPtr = buffer;
    std::size_t outLeft = sizeof buffer;
    std::size_t r = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
    // Success means iconv consumed all remaining input, so inLeft is 0 and the loop ends.
    if (r != static_cast<std::size_t>(-1)) continue;
    // E2BIG only means the 4 KB buffer filled; what it held is already appended, so the loop
    // carries on with the rest.
    if (errno == E2BIG) continue;
    // EILSEQ (a sequence that does not convert) or EINVAL (cut off at the end): skip one unit.
    std::size_t skip = std::min(skipUnit, inLeft);
    in += skip;
    // skipUnit is 1 for code-page bytes and 4 for UTF-32 input; min keeps a cut-off tail in range,
    // so 2 bytes left with unit 4 skips both.
    inLeft -= skip;
    onInvalid(out);
    // The skipped input may have left the converter mid-sequence, so it starts over from the
    // initial state.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  char* outPtr = buffer;
  std::size_t outLeft = sizeof buffer;
  iconv(cd, nullptr, nullptr, &outPtr, &outLeft);  // flush a pending shift sequence
  out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
  return out;
}

std::wstring Utf32LeBytesToWide(const std::string& bytes) {
  std::wstring out;
  out.reserve(bytes.size() / 4);
  // A trailing group shorter than 4 bytes is dropped; out-of-range values become U+FFFD.
  for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4) {
    std::uint32_t c = ReadLe32(bytes.data() + i);
    out += static_cast<wchar_t>(IsValidScalar(c) ? c : kReplacement);
  }
  return out;
}

// Used only when iconv cannot open a converter (an incomplete C library): better a Latin-1
// reading than no text.
std::wstring Latin1ToWide(const char* data, std::size_t length) {
  std::wstring out;
  out.reserve(length);
  for (std::size_t i = 0; i < length; ++i) out += static_cast<wchar_t>(static_cast<unsigned char>(data[i]));
  return out;
}

}  // namespace

std::string WideToUtf8(const std::wstring& text) {
  std::string out;
  out.reserve(text.size());
  for (wchar_t wc : text) {
    auto c = static_cast<std::uint32_t>(wc);
    // A file name's byte that was not UTF-8 goes back as that byte (platform/FileNames.h).
    if (c >= 0xDC80 && c <= 0xDCFF) {
      // This test comes before the scalar check, which would otherwise turn these surrogates into
      // U+FFFD; U+DCE9 gives the byte 0xE9.
      out += static_cast<char>(c - 0xDC00);
      continue;
    }
    if (!IsValidScalar(c)) c = kReplacement;
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      // U+00E9 gives 0xC0 | (0xE9 >> 6) = 0xC3, then 0x80 | (0xE9 & 0x3F) = 0xA9.
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::wstring Utf8ToWide(const std::string& text) {
  std::wstring out;
  out.reserve(text.size());
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    unsigned char b = p[i];
    if (b < 0x80) {
      out += static_cast<wchar_t>(b);
      ++i;
      continue;
    }
    int extra;
    std::uint32_t c, min;
    // For E2 82 AC the lead gives 0x2, then (0x2 << 6) | 0x02 = 0x82 and (0x82 << 6) | 0x2C =
    // 0x20AC. Lead bytes C0, C1, F5-FF and stray continuation bytes fall to the last branch.
    if (b >= 0xC2 && b <= 0xDF) { extra = 1; c = b & 0x1F; min = 0x80; }
    else if (b >= 0xE0 && b <= 0xEF) { extra = 2; c = b & 0x0F; min = 0x800; }
    else if (b >= 0xF0 && b <= 0xF4) { extra = 3; c = b & 0x07; min = 0x10000; }
    else { out += static_cast<wchar_t>(kReplacement); ++i; continue; }
    int got = 0;
    // Stops at the end of input or at the first byte that is not 10xxxxxx, leaving got below
    // extra.
    while (got < extra && i + 1 + got < n && (p[i + 1 + got] & 0xC0) == 0x80) {
      c = (c << 6) | (p[i + 1 + got] & 0x3F);
      ++got;
    }
    // min refuses overlong forms (E0 80 80 decodes to 0, below 0x800). Only the lead is consumed,
    // so in E2 82 41 the 0x82 then gets its own U+FFFD before 'A'.
    if (got < extra || c < min || !IsValidScalar(c)) {
      // A broken sequence: one replacement for the lead byte, continue after it.
      out += static_cast<wchar_t>(kReplacement);
      ++i;
      continue;
    }
    out += static_cast<wchar_t>(c);
    i += 1 + extra;
  }
  return out;
}

bool IsSupportedCodePage(unsigned codePage) { return codePage == kCodePageUtf8 || IconvName(codePage) != nullptr; }

std::wstring MultiByteToWide(unsigned codePage, const char* data, std::size_t length) {
  if (length == 0 || data == nullptr) return {};
  if (codePage == kCodePageUtf8) return Utf8ToWide(std::string(data, length));
  if (!IconvName(codePage)) codePage = 1252;
  iconv_t cd = Converter(codePage, true);
  if (cd == reinterpret_cast<iconv_t>(-1)) return Latin1ToWide(data, length);
  // Each skipped byte gets U+FFFD written as four UTF-32LE bytes, keeping the output in whole
  // 4-byte groups for Utf32LeBytesToWide.
  std::string utf32 = RunIconv(cd, data, length, 1, [](std::string& out) { AppendLe32(out, kReplacement); });
  return Utf32LeBytesToWide(utf32);
}

std::wstring MultiByteToWide(unsigned codePage, const std::string& bytes) {
  return MultiByteToWide(codePage, bytes.data(), bytes.size());
}

std::string WideToMultiByte(unsigned codePage, const std::wstring& text) {
  if (text.empty()) return {};
  if (codePage == kCodePageUtf8) return WideToUtf8(text);
  if (!IconvName(codePage)) codePage = 1252;
  std::string utf32;
  utf32.reserve(text.size() * 4);
  for (wchar_t wc : text) {
    auto c = static_cast<std::uint32_t>(wc);
    // Not a character: becomes '?' below like every other character the code page lacks.
    AppendLe32(utf32, IsValidScalar(c) ? c : 0xFFFFFFFFu);
  }
  iconv_t cd = Converter(codePage, false);
  // Without a converter only ASCII survives; every other character becomes '?'.
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    std::string out;
    for (wchar_t wc : text) out += (static_cast<std::uint32_t>(wc) < 0x80) ? static_cast<char>(wc) : '?';
    return out;
  }
  // A skip unit of 4 drops exactly one rejected code point, including the 0xFFFFFFFF markers, and
  // puts one '?' in its place.
  return RunIconv(cd, utf32.data(), utf32.size(), 4, [](std::string& out) { out += '?'; });
}

std::wstring Utf16LeToWide(const std::uint8_t* data, std::size_t byteLength) {
  std::u16string units;
  units.reserve(byteLength / 2);
  // Units are built low byte first (3D D8 gives 0xD83D); with an odd length the last byte never
  // forms a unit.
  for (std::size_t i = 0; i + 1 < byteLength; i += 2)
    units += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
  return Utf16ToWide(units);
}

std::vector<std::uint8_t> WideToUtf16Le(const std::wstring& text) {
  std::u16string units = WideToUtf16(text);
  std::vector<std::uint8_t> out;
  out.reserve(units.size() * 2);
  for (char16_t u : units) {
    out.push_back(static_cast<std::uint8_t>(u & 0xFF));
    out.push_back(static_cast<std::uint8_t>(u >> 8));
  }
  return out;
}

std::u16string WideToUtf16(const std::wstring& text) {
  std::u16string out;
  out.reserve(text.size());
  for (wchar_t wc : text) {
    auto c = static_cast<std::uint32_t>(wc);
    if (!IsValidScalar(c)) c = kReplacement;
    if (c < 0x10000) {
      out += static_cast<char16_t>(c);
    } else {
      // U+1F600 minus 0x10000 is 0xF600, giving 0xD800 | 0x3D = 0xD83D and 0xDC00 | 0x200 =
      // 0xDE00.
      c -= 0x10000;
      out += static_cast<char16_t>(0xD800 | (c >> 10));
      out += static_cast<char16_t>(0xDC00 | (c & 0x3FF));
    }
  }
  return out;
}

std::wstring Utf16ToWide(const std::u16string& text) {
  std::wstring out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char16_t u = text[i];
    // A high surrogate joins only with a directly following low one; otherwise each lone surrogate
    // becomes U+FFFD and the next unit is read on its own.
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      out += static_cast<wchar_t>(0x10000 + ((std::uint32_t(u) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      out += static_cast<wchar_t>(kReplacement);
    } else {
      out += static_cast<wchar_t>(u);
    }
  }
  return out;
}

// U+10000 is D800 DC00 and U+E000 is E000, so D800 < E000 sorts U+10000 first, though its code
// point is larger.
int CompareUtf16(const std::wstring& a, const std::wstring& b) {
  // Code units compare like code points except that characters beyond U+FFFF (surrogates
  // D800-DFFF) sort below U+E000-U+FFFF; compare unit by unit without building both strings.
  auto units = [](std::uint32_t c, char16_t out[2]) -> int {
    if (!IsValidScalar(c)) c = kReplacement;
    if (c < 0x10000) { out[0] = static_cast<char16_t>(c); return 1; }
    c -= 0x10000;
    out[0] = static_cast<char16_t>(0xD800 | (c >> 10));
    out[1] = static_cast<char16_t>(0xDC00 | (c & 0x3FF));
    return 2;
  };
  std::size_t i = 0, j = 0;
  char16_t ua[2], ub[2];
  int na = 0, nb = 0, ka = 0, kb = 0;
  for (;;) {
    // A new character is fetched only when the units of the previous one are used up; na of 0
    // means a is exhausted.
    if (ka == na) {
      if (i == a.size()) { na = 0; } else { na = units(static_cast<std::uint32_t>(a[i++]), ua); }
      ka = 0;
    }
    if (kb == nb) {
      if (j == b.size()) { nb = 0; } else { nb = units(static_cast<std::uint32_t>(b[j++]), ub); }
      kb = 0;
    }
    if (na == 0 || nb == 0) {
      if (na == 0 && nb == 0) return 0;
      // When one text runs out first and all units so far matched, that text is a prefix and sorts
      // first.
      return na == 0 ? -1 : 1;
    }
    if (ua[ka] != ub[kb]) return ua[ka] < ub[kb] ? -1 : 1;
    ++ka;
    ++kb;
  }
}

// Unlike Utf8ToWide, which replaces and continues, this answers false at the first bad sequence.
bool IsValidUtf8(const char* data, std::size_t length) {
  auto p = reinterpret_cast<const unsigned char*>(data);
  std::size_t i = 0;
  while (i < length) {
    const unsigned char b = p[i];
    if (b < 0x80) {
      ++i;
      continue;
    }
    int n;
    std::uint32_t c;
    if (b >= 0xC2 && b <= 0xDF) {
      n = 1;
      c = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      n = 2;
      c = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      n = 3;
      c = b & 0x07;
    } else {
      return false;
    }
    // The lead needs n bytes after it: with n of 2 and only 2 bytes left from i, length - i is 2
    // and the answer is false.
    if (length - i <= static_cast<std::size_t>(n)) return false;
    for (int k = 1; k <= n; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) return false;
      c = (c << 6) | (p[i + k] & 0x3F);
    }
    // Two-byte forms need no minimum check because leads C0 and C1 were already refused.
    if ((n == 2 && c < 0x800) || (n == 3 && c < 0x10000) || !IsValidScalar(c)) return false;
    i += n + 1;
  }
  return true;
}
