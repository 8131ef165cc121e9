#include "importers/LoaderKML.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/CMyFilePath.h"
#include "core/ImportBudget.h"
#include "core/PMdoc.h"
#include "core/material/TextureLoadScope.h"
#include "importers/ArchiveUnpack.h"
#include "importers/LoaderDAE.h"
#include "importers/LoaderMQOZ.h"
#include "importers/ModelLoader.h"
#include "importers/ModelFileBuffer.h"
#include "importers/StringSeparator.h"
#include "importers/TextCursor.h"
#include "importers/XmlFile.h"
#include "platform/StringTable.h"
#include "platform/TempFolder.h"
#include "platform/UiServices.h"
#include "platform/codepage.h"

using tinyxml2::XMLElement;

namespace {

// Shown after a model was read whose texture links were refused (a URL, a file outside the
// unpacked archive, something other than a regular file).
constexpr unsigned kStringImageLinksRefused = 405;

// The longest path a link may name, in bytes (the system's own bound), and how much of the ends of
// a longer one a message quotes.
constexpr std::size_t kLongestPath = PATH_MAX;
constexpr std::size_t kQuotedLinkHead = 160, kQuotedLinkTail = 80;

// The bytes of `text` before `at`, or after it, moved to the nearest start of a UTF-8 character
// (never into one).
std::string BytesBefore(const std::string& text, std::size_t at) {
  while (at > 0 && at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
  return text.substr(0, at);
}
std::string BytesAfter(const std::string& text, std::size_t at) {
  while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
  return text.substr(at);
}

// The parts of a KML document the loader reads, found in one pass over its markup without
// building the rest: the root's start tag as written, and the placemark it reads (the root's first
// Placemark child, else the first Placemark child of the root's first Folder) as written. A
// collection of a hundred thousand placemarks is read as if it held only the one the import
// takes. The pass goes through the whole document and refuses what the parser refuses when it
// loads a whole document (tinyxml2, whose rules the checks below follow): markup that does not
// nest, end tags closing another element, tags and attributes that are not written as tags and
// attributes, comments, sections and declarations that do not end, a declaration after other
// content, text after the last markup, elements nested past the parser's depth.
struct KmlOutline {
  std::string_view rootTag, rootName;
  std::string_view placemark;
  bool inFolder = false;
};

// The parser's white space and name characters (bytes of UTF-8 sequences count as name
// characters).
bool XmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
bool XmlNameStart(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u >= 0x80 || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || c == ':' || c == '_';
}
bool XmlNameChar(char c) { return XmlNameStart(c) || (c >= '0' && c <= '9') || c == '.' || c == '-'; }

// One element tag as the parser reads it: '<', blanks, '/' for an end tag, the name, then
// attributes (name, '=', a quoted value; no name twice) up to '>' or "/>".
struct XmlTag {
  std::string_view name;
  std::size_t end = 0;      // the position after the tag
  bool closing = false;     // "</name ...>": an end tag
  bool empty = false;       // ends with "/>" (an end tag so written is an empty element)
};

bool ReadXmlTag(std::string_view text, std::size_t at, XmlTag& tag) {
  std::size_t p = at + 1;
  const std::size_t n = text.size();
  auto skipSpace = [&] {
    while (p < n && XmlSpace(text[p])) ++p;
  };
  auto name = [&]() -> std::string_view {
    const std::size_t from = p;
    if (p < n && XmlNameStart(text[p])) {
      ++p;
      while (p < n && XmlNameChar(text[p])) ++p;
    }
    return text.substr(from, p - from);
  };
  skipSpace();
  if (p < n && text[p] == '/') {
    tag.closing = true;
    ++p;
  }
  tag.name = name();
  if (tag.name.empty()) return false;
  // The names of the attributes read so far: few in any real tag, looked through; past a few,
  // held in a set, so that a tag of many attributes costs no more than its length.
  std::vector<std::string_view> names;
  std::unordered_set<std::string_view> many;
  constexpr std::size_t kLookedThrough = 16;
  for (;;) {
    skipSpace();
    if (p >= n) return false;
    if (XmlNameStart(text[p])) {
      const std::string_view attribute = name();
      skipSpace();
      if (p >= n || text[p] != '=') return false;
      ++p;
      skipSpace();
      if (p >= n || (text[p] != '"' && text[p] != '\'')) return false;
      const std::size_t close = text.find(text[p], p + 1);
      if (close == std::string_view::npos) return false;
      p = close + 1;
      ChargeImportWork(20);
      if (names.size() < kLookedThrough) {
        for (std::string_view other : names)
          if (other == attribute) return false;
        names.push_back(attribute);
        if (names.size() == kLookedThrough) many.insert(names.begin(), names.end());
      } else if (!many.insert(attribute).second) {
        return false;
      }
    } else if (text[p] == '>') {
      tag.end = p + 1;
      return true;
    } else if (text[p] == '/' && p + 1 < n && text[p + 1] == '>') {
      tag.empty = true;
      tag.end = p + 2;
      return true;
    } else {
      return false;
    }
  }
}

bool OutlineKml(std::string_view text, KmlOutline& out) {
  // The parser reads up to the first NUL byte, past blanks and a UTF-8 byte-order mark.
  text = text.substr(0, text.find('\0'));
  while (!text.empty() && XmlSpace(text.front())) text.remove_prefix(1);
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  std::vector<std::string_view> open;
  // Declarations stand only at the document's start, after nothing but other declarations.
  bool onlyDeclarations = true;
  bool inRoot = false, folderSeen = false, inFirstFolder = false, directFound = false;
  std::size_t placemarkStart = std::string_view::npos, placemarkDepth = 0;
  bool capturingDirect = false;
  std::string_view folderPlacemark;
  std::uint64_t steps = 0;
  std::size_t at = 0;
  auto untilAfter = [&](std::string_view closing, std::size_t from) {
    const std::size_t e = text.find(closing, from);
    return e == std::string_view::npos ? e : e + closing.size();
  };
  for (;;) {
    if ((++steps & 4095) == 0) ChargeImportWork(4096 * 20);
    const std::size_t next = text.find('<', at);
    // Text before the markup, or after the last: the parser takes text only up to a '<'.
    bool textSeen = false;
    for (std::size_t i = at; i < std::min(next, text.size()) && !textSeen; ++i) textSeen = !XmlSpace(text[i]);
    if (next == std::string_view::npos) {
      if (textSeen) return false;
      break;
    }
    if (textSeen && open.empty()) onlyDeclarations = false;
    at = next;
    const std::string_view rest = text.substr(at);
    if (rest.substr(0, 2) == "<?") {
      at = untilAfter("?>", at + 2);
      if (at == std::string_view::npos || !open.empty() || !onlyDeclarations) return false;
      continue;
    }
    std::string_view closing;
    std::size_t skip = 0;
    if (rest.substr(0, 4) == "<!--") {
      closing = "-->", skip = 4;
    } else if (rest.substr(0, 9) == "<![CDATA[") {
      closing = "]]>", skip = 9;
    } else if (rest.substr(0, 2) == "<!") {
      closing = ">", skip = 2;  // a document type or other declaration: up to its first '>'
    }
    if (!closing.empty()) {
      at = untilAfter(closing, at + skip);
      if (at == std::string_view::npos) return false;
      if (open.empty()) onlyDeclarations = false;
      continue;
    }
    XmlTag tag;
    if (!ReadXmlTag(text, at, tag)) return false;
    const std::size_t from = at;
    at = tag.end;
    if (tag.closing && !tag.empty) {
      // An end tag outside every element ends what the parser reads.
      if (open.empty()) break;
      if (open.back() != tag.name) return false;
      open.pop_back();
      if (open.empty()) inRoot = false;
      if (placemarkStart != std::string_view::npos && open.size() == placemarkDepth) {
        const std::string_view whole = text.substr(placemarkStart, at - placemarkStart);
        placemarkStart = std::string_view::npos;
        if (capturingDirect) {
          out.placemark = whole;
          directFound = true;  // the root's own placemark comes before any in a folder
        } else {
          folderPlacemark = whole;
        }
      }
      if (open.size() == 1 && inFirstFolder) inFirstFolder = false;
      continue;
    }
    const std::string_view markup = text.substr(from, at - from);
    const std::size_t depth = open.size();
    if (depth == 0) {
      onlyDeclarations = false;
      if (out.rootTag.empty()) {  // a later element at the top is read past: the first is the root
        out.rootTag = markup;
        out.rootName = tag.name;
        inRoot = !tag.empty;
      }
    } else if (depth == 1 && inRoot && !directFound && placemarkStart == std::string_view::npos) {
      if (tag.name == "Placemark") {
        placemarkStart = from;
        placemarkDepth = depth;
        capturingDirect = true;
      } else if (tag.name == "Folder" && !folderSeen) {
        folderSeen = true;
        inFirstFolder = !tag.empty;
      }
    } else if (depth == 2 && inFirstFolder && folderPlacemark.empty() && placemarkStart == std::string_view::npos &&
               tag.name == "Placemark") {
      placemarkStart = from;
      placemarkDepth = depth;
      capturingDirect = false;
    }
    if (tag.empty) {
      if (placemarkStart == from) {
        // An empty placemark: taken as it is.
        placemarkStart = std::string_view::npos;
        if (capturingDirect) {
          out.placemark = markup;
          directFound = true;
        } else {
          folderPlacemark = markup;
        }
      }
      continue;
    }
    open.push_back(tag.name);
    // The parser refuses a document whose elements open this deep.
    if (open.size() + 1 >= static_cast<std::size_t>(TINYXML2_MAX_ELEMENT_DEPTH)) return false;
  }
  if (!open.empty() || out.rootTag.empty()) return false;
  if (!directFound) {
    out.placemark = folderPlacemark;
    out.inFolder = !folderPlacemark.empty();
  }
  return true;
}

}  // namespace

bool ParseKmlOutline(std::string_view text, tinyxml2::XMLDocument& doc) {
  KmlOutline outline;
  if (!OutlineKml(text, outline)) return false;
  std::string outlined(outline.rootTag);
  const bool rootEmpty = outlined.size() >= 2 && outlined[outlined.size() - 2] == '/';
  if (!rootEmpty) {
    if (outline.inFolder) outlined += "<Folder>";
    outlined += outline.placemark;
    if (outline.inFolder) outlined += "</Folder>";
    outlined += "</";
    outlined += outline.rootName;
    outlined += '>';
  }
  return ParseXml(outlined.data(), outlined.size(), doc);
}

namespace {

// The document the loader reads (ParseKmlOutline) from the file at `path`; false when the file
// cannot be read or is not a document the parser loads.
bool LoadKmlOutline(const std::wstring& path, tinyxml2::XMLDocument& doc) {
  std::vector<std::uint8_t> bytes;
  if (ReadModelFileBytes(path, bytes) != ModelFileResult::Ok || bytes.empty()) return false;
  return ParseKmlOutline(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), doc);
}

}  // namespace

std::wstring KmlModelMissingMessage(const std::wstring& link) {
  return L"KML ファイルがリンクしているモデルファイルが見つからないか、ファイルでないため、読み込めませんでした:\n" + QuotedInMessage(link);
}

int LoaderKML::Load() {
  // Entities are resolved here, not by the parser, so that a link naming an entity the file
  // cannot define (tinyxml2 reads no document type) is seen and refused.
  tinyxml2::XMLDocument doc(false);
  if (!LoadKmlOutline(path_, doc)) return kImportFailed;
  const XMLElement* root = doc.RootElement();
  if (!root || std::strcmp(root->Name(), "kml") != 0) return kImportFailed;
  static const char* const kNamespaces[] = {
      "http://earth.google.com/kml/2.1",
      "http://earth.google.com/kml/2.2",
      "http://www.opengis.net/kml/2.2",
  };
  const char* ns = root->Attribute("xmlns");
  bool known = false;
  for (const char* k : kNamespaces) known = known || (ns && std::strcmp(ns, k) == 0);
  if (!known) {
    ShowMessage(LoadResString(309), MB_OK);
    return kImportReported;
  }
  const XMLElement* placemark = root->FirstChildElement("Placemark");
  if (!placemark) {
    const XMLElement* folder = root->FirstChildElement("Folder");
    placemark = folder ? folder->FirstChildElement("Placemark") : nullptr;
  }
  const XMLElement* href = placemark ? placemark->FirstChildElement("Model") : nullptr;
  href = href ? href->FirstChildElement("Link") : nullptr;
  href = href ? href->FirstChildElement("href") : nullptr;
  if (!href) return kImportFailed;
  // A refused link ends with status 1, for which the import road shows its message. A model file
  // that is not there, or is not a file (a folder, a device), is said so by name: ending without
  // a word would leave the user thinking nothing happened.
  std::string link;
  if (!ResolvedXmlText(href, link) || IsUrl(link)) return kImportFailed;
  if (link.size() > kLongestPath) {
    // A link longer than any path names no file: said so, quoting its ends, without converting
    // or joining the whole of it.
    ShowMessage(KmlModelMissingMessage(Utf8OrAnsiToWide(BytesBefore(link, kQuotedLinkHead)) + L"\u2026" +
                                       Utf8OrAnsiToWide(BytesAfter(link, link.size() - kQuotedLinkTail))),
                MB_OK);
    return kImportReported;
  }
  const std::wstring model = CMyFilePath::ToNativePath(CMyFilePath::MakeAbsolute(path_, Utf8OrAnsiToWide(link)));
  if (!confineTo_.empty() && !PathIsInside(model, confineTo_)) return kImportFailed;
  if (ExamineLinkedFile(model) != LinkedFile::Regular) {
    ShowMessage(KmlModelMissingMessage(Utf8OrAnsiToWide(link)), MB_OK);
    return kImportReported;
  }
  LoaderDAE dae(model, model_, confineTo_);
  const int status = dae.Load();
  if (status == kImportOk && dae.RefusedImages() > 0) ShowMessage(LoadResString(kStringImageLinksRefused), MB_OK);
  return status;
}

int LoaderKMZ::Load() {
  TempFolder work("tavelund_temp");
  std::vector<std::string> files;
  if (!work.ok() || UnpackArchive(path_, work.path(), false, &files) != UnpackResult::Ok) {
    ShowMessage(L"Error: Failed to unzip", MB_OK);
    return kImportReported;
  }
  // "doc.kml" at the top of the archive, in whatever letter case it was stored.
  std::vector<std::string> top;
  for (const std::string& f : files) {
    if (f.find('/') == std::string::npos) top.push_back(f);
  }
  const std::string kml = ChooseUnpackedModel(top, "doc.kml", "\x01");
  if (kml.empty()) {
    ShowMessage(L"Error: Can not find doc.kml", MB_OK);
    return kImportReported;
  }
  const std::wstring folder = Utf8ToWide(work.path().string()) + L"/";
  LoaderKML loader(Utf8ToWide((work.path() / kml).string()), model_, folder);
  const int status = loader.Load();
  // The pictures are decoded before their folder goes.
  if (status == kImportOk) DecodePlannedTextureLoads();
  return status;
}

int ImportKML(std::wstring path, PMdoc* doc) {
  LoaderKML loader(std::move(path), doc->model);
  return loader.Load();
}

int ImportKMZ(std::wstring path, PMdoc* doc) {
  LoaderKMZ loader(std::move(path), doc->model);
  return loader.Load();
}
