/*
 * Reads XML model files through tinyxml2 and picks values out of them. Before parsing, the import
 * budget is charged for an estimate of the parsed nodes. The estimate counts '<' and '=' bytes: in
 * one pass over the buffer for ParseXml, and in a streamed pass over the file for LoadXmlFile,
 * which also charges the file's size. The element text and attribute accessors return empty views
 * for null elements or missing values. ResolvedXmlText replaces character references and
 * predefined entities by hand. Path helpers test lexical containment, what a link names on disk,
 * and whether a link is a URL.
 */
#include "importers/XmlFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "core/CMyFilePath.h"
#include "core/ImportBudget.h"
#include "importers/ModelFileBuffer.h"
#include "platform/codepage.h"

namespace {

// What a parsed document holds besides its text, charged before it is parsed: an element, a text
// or comment node for each '<', an attribute for each '=' at most.
struct XmlNodeCount {
  // Upper bounds: a '<' inside text or an '=' outside a tag is counted too.
  std::uint64_t nodes = 0, attributes = 0;
  void Add(const char* data, std::size_t size) {
    for (const char* p = data; p != data + size; ++p) {
      nodes += *p == '<';
      attributes += *p == '=';
    }
  }
  void Charge() const {
    // Each counted node or attribute is charged at its object size plus 16 bytes.
    ChargeImport(ImportCount::TextBytes,
                 nodes * (sizeof(tinyxml2::XMLElement) + 16) + attributes * (sizeof(tinyxml2::XMLAttribute) + 16));
  }
};

}  // namespace

bool ParseXml(const char* data, std::size_t size, tinyxml2::XMLDocument& doc) {
  // An empty buffer fails before anything is charged or parsed.
  if (size == 0) return false;
  XmlNodeCount count;
  count.Add(data, size);
  count.Charge();
  return doc.Parse(data, size) == tinyxml2::XML_SUCCESS;
}

bool LoadXmlFile(const std::wstring& path, tinyxml2::XMLDocument& doc) {
  int fd = -1;
  std::uint64_t size = 0;
  if (OpenModelFile(path, fd, size) != ModelFileResult::Ok) return false;
  // On success the FILE owns fd and fclose closes both; on failure fd is still open, so it is
  // closed here.
  std::FILE* file = ::fdopen(fd, "rb");
  if (!file) {
    ::close(fd);
    return false;
  }
  // From here on, every return closes the file, including the size-0 return below.
  struct FileCloser {
    std::FILE* f;
    ~FileCloser() { std::fclose(f); }
  } closer{file};
  if (size == 0) return false;
  // The parser reads the file into its own buffer: those bytes, and the nodes counted on a first
  // pass, are charged before it does.
  ChargeImport(ImportCount::TextBytes, size);
  XmlNodeCount count;
  // Counting in 1 MiB chunks keeps the file's bytes from being held twice before the parser reads
  // them.
  std::vector<char> chunk(1 << 20);
  for (std::size_t n; (n = std::fread(chunk.data(), 1, chunk.size(), file)) > 0;) count.Add(chunk.data(), n);
  count.Charge();
  // The counting pass left the position at the end of the file.
  std::rewind(file);
  return doc.LoadFile(file) == tinyxml2::XML_SUCCESS;
}

std::string_view XmlText(const tinyxml2::XMLElement* e) {
  // The view points into the document's own storage and is valid only while the document lives.
  const char* t = e ? e->GetText() : nullptr;
  return t ? std::string_view(t) : std::string_view();
}

std::string_view XmlAttribute(const tinyxml2::XMLElement* e, const char* name) {
  const char* a = e ? e->Attribute(name) : nullptr;
  return a ? std::string_view(a) : std::string_view();
}

// Lexical only: both paths are made native and normalized, with no disk access. It is true only
// when `path` has at least one component past `folder`. For example, "a/b/c.png" in "a/b/" gives
// true, while "a/b" in "a/b" gives false.
bool PathIsInside(const std::wstring& path, const std::wstring& folder) {
  const std::filesystem::path p = std::filesystem::path(WideToUtf8(CMyFilePath::ToNativePath(path))).lexically_normal();
  const std::filesystem::path f = std::filesystem::path(WideToUtf8(CMyFilePath::ToNativePath(folder))).lexically_normal();
  auto pi = p.begin();
  for (auto fi = f.begin(); fi != f.end(); ++fi) {
    if (fi->empty()) continue;  // the trailing separator of a folder
    if (pi == p.end() || *pi != *fi) return false;
    ++pi;
  }
  return pi != p.end();
}

namespace {

// Bytes of 0x80 and above count, so names written in UTF-8 pass the scanner.
bool IsNameStart(unsigned char c) { return c == '_' || c == ':' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 0x80; }
bool IsNameChar(unsigned char c) { return IsNameStart(c) || c == '-' || c == '.' || (c >= '0' && c <= '9'); }

// The character of a reference "#123" or "#x7B" (without '&' and ';'); 0 when it is none.
unsigned long CharacterReference(std::string_view body) {
  // Only a lowercase 'x' marks hex, so "#X41" fails on the 'X'. "#x7B" gives 0x7B, and "#0" gives
  // 0, which reads as failure. At most 8 digits keeps cp within 32 bits.
  if (body.size() < 2 || body[0] != '#') return 0;
  const bool hex = body[1] == 'x';
  std::string_view digits = body.substr(hex ? 2 : 1);
  if (digits.empty() || digits.size() > 8) return 0;
  unsigned long cp = 0;
  for (char c : digits) {
    int d;
    if (c >= '0' && c <= '9') {
      d = c - '0';
    } else if (hex && c >= 'a' && c <= 'f') {
      d = c - 'a' + 10;
    } else if (hex && c >= 'A' && c <= 'F') {
      d = c - 'A' + 10;
    } else {
      return 0;
    }
    cp = cp * (hex ? 16 : 10) + static_cast<unsigned long>(d);
  }
  // Values beyond Unicode and surrogate halves are refused.
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return cp;
}

}  // namespace

bool ResolvedXmlText(const tinyxml2::XMLElement* e, std::string& text) {
  text.clear();
  // Only a text node that is the first child is read; with none, the result is empty and true.
  const tinyxml2::XMLNode* first = e ? e->FirstChild() : nullptr;
  const tinyxml2::XMLText* node = first ? first->ToText() : nullptr;
  if (!node || !node->Value()) return true;
  const std::string_view raw(node->Value());
  if (node->CData()) {
    text.assign(raw);
    return true;
  }
  static const struct {
    std::string_view name;
    char c;
  } kPredefined[] = {{"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"apos", '\''}, {"quot", '"'}};
  text.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size();) {
    if (raw[i] != '&') {
      text.push_back(raw[i++]);
      continue;
    }
    // "&name;" or "&#...;": a reference; anything else is a plain '&'.
    std::size_t end = i + 1;
    // For "&#", alphanumerics are scanned to the ';' and CharacterReference checks the digits
    // afterwards.
    if (end < raw.size() && raw[end] == '#') {
      ++end;
      while (end < raw.size() && std::isalnum(static_cast<unsigned char>(raw[end]))) ++end;
    } else if (end < raw.size() && IsNameStart(static_cast<unsigned char>(raw[end]))) {
      while (end < raw.size() && IsNameChar(static_cast<unsigned char>(raw[end]))) ++end;
    }
    // With no name, no ';' or the end of the text, the '&' is kept as a character and scanning
    // resumes after it; e.g. "a & b" stays as it is.
    if (end == i + 1 || end >= raw.size() || raw[end] != ';') {
      text.push_back(raw[i++]);
      continue;
    }
    const std::string_view body = raw.substr(i + 1, end - i - 1);
    bool known = false;
    for (const auto& p : kPredefined) {
      if (body == p.name) {
        text.push_back(p.c);
        known = true;
        break;
      }
    }
    if (!known) {
      const unsigned long cp = CharacterReference(body);
      // An unknown named entity or a bad numeric reference fails the whole text.
      if (cp == 0) return false;
      text += WideToUtf8(std::wstring(1, static_cast<wchar_t>(cp)));
    }
    i = end + 1;
  }
  return true;
}

LinkedFile ExamineLinkedFile(const std::wstring& path) {
  struct stat st {};
  // stat follows links; errno is read at once, before another call can change it.
  if (::stat(WideToUtf8(CMyFilePath::ToNativePath(path)).c_str(), &st) != 0) {
    return errno == ENOENT || errno == ENOTDIR ? LinkedFile::Missing : LinkedFile::Other;
  }
  return S_ISREG(st.st_mode) ? LinkedFile::Regular : LinkedFile::Other;
}

bool IsUrl(std::string_view link) {
  // A scheme is a letter followed by letters, digits, '+', '-' or '.', then "://"; one letter
  // alone is a drive.
  while (!link.empty() && (link.front() == ' ' || link.front() == '\t' || link.front() == '\n' || link.front() == '\r')) {
    link.remove_prefix(1);
  }
  const std::size_t colon = link.find("://");
  if (colon == std::string_view::npos || colon < 2) return false;
  if (!std::isalpha(static_cast<unsigned char>(link[0]))) return false;
  for (std::size_t i = 1; i < colon; ++i) {
    const unsigned char c = static_cast<unsigned char>(link[i]);
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}
