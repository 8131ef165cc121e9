/*
 * Converts file name bytes to wide paths and back, and derives the forms in which such paths are
 * shown, stored and compared. FileNameToWide decodes valid UTF-8 sequences one at a time and turns
 * every other byte into an escape code point. FileNameForDisplay and FileNameToStoredText turn a
 * path holding escapes back into its raw bytes through WideToUtf8, then either decode them for
 * showing or %XX-escape them as text. FileNameFromStoredText and FileNameFromUri both end in
 * FileNameToWide, so every road yields the same escaped path.
 */
#include "platform/FileNames.h"

#include <glib.h>
#include <sys/stat.h>

#include <cerrno>

#include <memory>

#include "platform/StringTable.h"
#include "platform/codepage.h"

namespace {

// A byte b that UTF-8 cannot read becomes kEscapeBase + b. Only bytes 0x80 to 0xFF can fail,
// because every byte below 0x80 is a one-byte sequence, so escapes always fall in 0xDC80 to
// 0xDCFF, the range IsEscape tests.
constexpr wchar_t kEscapeBase = 0xDC00;
constexpr std::string_view kFileScheme = "file://";

bool IsEscape(wchar_t c) { return c >= 0xDC80 && c <= 0xDCFF; }

// The length of the valid UTF-8 sequence at `p` (at most `left` bytes), 0 when there is none.
std::size_t Utf8SequenceLength(const unsigned char* p, std::size_t left) {
  // Overlong forms are rejected through `min`, and so are surrogates and values above 0x10FFFF.
  // For example, E0 80 80 decodes to 0, which is below 0x800, and ED A0 80 decodes to 0xD800; both
  // give 0, so an escape code point can never come out of decoding.
  const unsigned char b = p[0];
  if (b < 0x80) return 1;
  std::size_t extra;
  std::uint32_t c, min;
  if (b >= 0xC2 && b <= 0xDF) {
    extra = 1, c = b & 0x1F, min = 0x80;
  } else if (b >= 0xE0 && b <= 0xEF) {
    extra = 2, c = b & 0x0F, min = 0x800;
  } else if (b >= 0xF0 && b <= 0xF4) {
    extra = 3, c = b & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the name is undecodable: its lead byte is escaped, and the
  // scan goes on at the byte after it.
  if (left < extra + 1) return 0;
  for (std::size_t i = 1; i <= extra; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    c = (c << 6) | (p[i] & 0x3F);
  }
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  return extra + 1;
}

struct GFreer {
  void operator()(void* p) const { g_free(p); }
};
using GText = std::unique_ptr<char, GFreer>;

// GLib's display form of a file name's bytes; empty when GLib gives none.
std::string GlibDisplayName(const std::string& bytes) {
  GText shown(g_filename_display_name(bytes.c_str()));
  return shown ? std::string(shown.get()) : std::string();
}

// One part of a path that is not UTF-8, read as Shift-JIS when all of it converts, else as
// GLib shows it.
std::wstring DisplayPart(const std::string& bytes) {
  // A part that is valid UTF-8 is shown as it is, without trying any other encoding.
  if (IsValidUtf8(bytes.data(), bytes.size())) return Utf8ToWide(bytes);
  const std::wstring sjis = MultiByteToWide(kSystemAnsiCodePage, bytes);
  // Any U+FFFD in the result means some bytes had no mapping, so GLib's form is used for the whole
  // part instead.
  if (!sjis.empty() && sjis.find(L'\uFFFD') == std::wstring::npos) return sjis;
  return Utf8ToWide(GlibDisplayName(bytes));
}

// '/' is kept so that folders stay readable in the stored form. '%' is not kept, so a literal '%'
// is written as %25 and Unescape cannot misread it.
bool Unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~' || c == '/';
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The bytes of a %XX-escaped text; false for a broken escape.
bool Unescape(std::string_view text, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // A '%' needs two characters after it, so "%4" at the end of the text fails.
    if (i + 2 >= text.size()) return false;
    const int hi = HexValue(text[i + 1]), lo = HexValue(text[i + 2]);
    if (hi < 0 || lo < 0) return false;
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return true;
}

}  // namespace

std::wstring FileNameToWide(std::string_view bytes) {
  std::wstring out;
  out.reserve(bytes.size());
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const std::size_t n = Utf8SequenceLength(p + i, bytes.size() - i);
    if (n == 0) {
      // For example, the stray byte 0x93 becomes U+DC93.
      out += static_cast<wchar_t>(kEscapeBase + p[i]);
      ++i;
      continue;
    }
    // Each valid sequence is decoded separately, so one bad byte does not affect the characters
    // around it.
    out += Utf8ToWide(std::string(bytes.substr(i, n)));
    i += n;
  }
  return out;
}

bool HasUndecodedBytes(const std::wstring& path) {
  for (wchar_t c : path)
    if (IsEscape(c)) return true;
  return false;
}

std::wstring FileNameForDisplay(const std::wstring& path) {
  if (!HasUndecodedBytes(path)) return path;
  // WideToUtf8 turns the escapes back into the raw bytes, so GLib sees the name exactly as it is
  // on disk.
  const std::string bytes = WideToUtf8(path);
  // The user's own choice of encodings for file names, when it reads the whole name.
  const std::wstring glib = Utf8ToWide(GlibDisplayName(bytes));
  if (!glib.empty() && glib.find(L'\uFFFD') == std::wstring::npos) return glib;
  std::wstring out;
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = bytes.find('/', start);
    // Each part between slashes is decoded on its own, so a path whose folders are UTF-8 and whose
    // last name is Shift-JIS shows both parts correctly.
    out += DisplayPart(bytes.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
    if (slash == std::string::npos) break;
    out += L'/';
    start = slash + 1;
  }
  return out;
}

std::wstring FileNameToStoredText(const std::wstring& path) {
  if (!HasUndecodedBytes(path) && path.rfind(L"file:", 0) != 0) return path;
  std::wstring out(kFileScheme.begin(), kFileScheme.end());
  static const char kHex[] = "0123456789ABCDEF";
  for (unsigned char c : WideToUtf8(path)) {
    if (Unreserved(c)) {
      out += static_cast<wchar_t>(c);
    } else {
      out += L'%';
      // The high nibble and then the low nibble, so byte 0x93 is written as "%93".
      out += static_cast<wchar_t>(kHex[c >> 4]);
      out += static_cast<wchar_t>(kHex[c & 15]);
    }
  }
  return out;
}

std::wstring FileNameFromStoredText(const std::wstring& text) {
  if (text.rfind(L"file://", 0) != 0) return text;
  std::string ascii;
  for (wchar_t c : text.substr(kFileScheme.size())) {
    // The stored form is ASCII; anything else is a hand edit, kept as it was written.
    if (c <= 0 || c >= 0x80) return text;
    ascii += static_cast<char>(c);
  }
  std::string bytes;
  // A NUL byte would cut the name short as a C string, so text that decodes to one is kept as it
  // was written.
  if (!Unescape(ascii, bytes) || bytes.find('\0') != std::string::npos) return text;
  // Bytes that are not UTF-8 are escaped again here, which gives back exactly the path that was
  // stored.
  return FileNameToWide(bytes);
}

std::wstring FileNameFromUri(std::string_view uri) {
  GError* error = nullptr;
  char* host = nullptr;
  // On failure (another scheme or a broken escape) GLib returns null and sets `error`. `host`
  // receives the address's host name, if it has one.
  GText path(g_filename_from_uri(std::string(uri).c_str(), &host, &error));
  GText hostName(host);
  // Only the fact of failure is used, so the error is freed without being read.
  if (error) g_error_free(error);
  if (!path) return {};
  // A file of another machine is not at that path here.
  if (hostName && std::string_view(hostName.get()) != "localhost" && std::string_view(hostName.get()) != g_get_host_name())
    return {};
  // GLib has already removed the %XX escapes, so these are the file's raw bytes.
  return FileNameToWide(path.get());
}

bool IsFileNameTooLong(const std::wstring& path) {
  struct stat st;
  // Only ENAMETOOLONG counts. A missing file, or a stat that succeeds, gives false.
  return ::stat(WideToUtf8(path).c_str(), &st) != 0 && errno == ENAMETOOLONG;
}

namespace {
std::wstring NamingMessage(unsigned id, const std::wstring& name) {
  std::wstring text = LoadResString(id);
  // Only the first "%s" is replaced. An unknown id gives an empty text, which is returned as it
  // is.
  if (const std::size_t at = text.find(L"%s"); at != std::wstring::npos) text.replace(at, 2, name);
  return text;
}
}  // namespace

std::wstring UnusableFileNameMessage(const std::wstring& name) {
  constexpr unsigned kMsgUnusableName = 426;
  return NamingMessage(kMsgUnusableName, name);
}

std::wstring TooLongToSaveMessage(const std::wstring& name) {
  constexpr unsigned kMsgTooLongToSave = 427;
  return NamingMessage(kMsgTooLongToSave, name);
}
