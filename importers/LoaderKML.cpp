#include "importers/LoaderKML.h"

#include <climits>
#include <cstring>
#include <string_view>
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
// parsing the rest: the root's start tag as written, and the placemark it reads (the root's first
// Placemark child, else the first Placemark child of the root's first Folder) as written. A
// collection of a hundred thousand placemarks is read as if it held only the one the import
// takes. The pass checks that the elements it passes nest (each end tag closing the element open)
// no deeper than the parser allows, as a parse of the whole document would.
struct KmlOutline {
  std::string_view rootTag, rootName;
  std::string_view placemark;
  bool inFolder = false;
};

// The end of the markup starting at `at` ('<'): the position after it, or npos when the document
// ends inside it.
std::size_t MarkupEnd(std::string_view text, std::size_t at) {
  auto after = [&](std::string_view closing, std::size_t from) {
    const std::size_t e = text.find(closing, from);
    return e == std::string_view::npos ? e : e + closing.size();
  };
  const std::string_view rest = text.substr(at);
  if (rest.substr(0, 4) == "<!--") return after("-->", at + 4);
  if (rest.substr(0, 9) == "<![CDATA[") return after("]]>", at + 9);
  if (rest.substr(0, 2) == "<?") return after("?>", at + 2);
  // A tag (or a declaration): up to the '>' outside quotes and, for a declaration, outside its
  // internal subset.
  char quote = 0;
  int brackets = 0;
  for (std::size_t i = at + 1; i < text.size(); ++i) {
    const char c = text[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '[') {
      ++brackets;
    } else if (c == ']') {
      brackets -= brackets > 0;
    } else if (c == '>' && brackets == 0) {
      return i + 1;
    }
  }
  return std::string_view::npos;
}

std::string_view TagName(std::string_view tag) {
  std::size_t n = 0;
  while (n < tag.size() && !TextCursor::IsSpace(tag[n]) && tag[n] != '/' && tag[n] != '>') ++n;
  return tag.substr(0, n);
}

bool OutlineKml(std::string_view text, KmlOutline& out) {
  std::vector<std::string_view> open;
  bool folderSeen = false, inFirstFolder = false;
  std::size_t placemarkStart = std::string_view::npos, placemarkDepth = 0;
  bool capturingDirect = false;
  std::string_view folderPlacemark;
  std::uint64_t steps = 0;
  for (std::size_t at = text.find('<'); at != std::string_view::npos; at = text.find('<', at)) {
    if ((++steps & 4095) == 0) ChargeImportWork(4096 * 20);
    const std::size_t end = MarkupEnd(text, at);
    if (end == std::string_view::npos) return false;
    const std::string_view markup = text.substr(at, end - at);
    const std::size_t from = at;
    at = end;
    if (markup.size() < 3 || markup[1] == '!' || markup[1] == '?') continue;
    if (markup[1] == '/') {
      const std::string_view name = TagName(markup.substr(2));
      if (open.empty() || open.back() != name) return false;
      open.pop_back();
      if (placemarkStart != std::string_view::npos && open.size() == placemarkDepth) {
        const std::string_view whole = text.substr(placemarkStart, end - placemarkStart);
        placemarkStart = std::string_view::npos;
        if (capturingDirect) {
          out.placemark = whole;
          out.inFolder = false;
          return true;  // the root's own placemark comes before any in a folder
        }
        folderPlacemark = whole;
      }
      if (open.size() == 1 && inFirstFolder) inFirstFolder = false;
      if (open.empty()) break;  // the root is closed
      continue;
    }
    const std::string_view name = TagName(markup.substr(1));
    const bool empty = markup[markup.size() - 2] == '/';
    const std::size_t depth = open.size();
    if (depth == 0) {
      if (!out.rootTag.empty()) break;  // a second element at the top: the first is the root
      out.rootTag = markup;
      out.rootName = name;
    } else if (placemarkStart == std::string_view::npos) {
      if (depth == 1 && name == "Placemark") {
        placemarkStart = from;
        placemarkDepth = depth;
        capturingDirect = true;
      } else if (depth == 1 && name == "Folder" && !folderSeen) {
        folderSeen = true;
        inFirstFolder = !empty;
      } else if (depth == 2 && inFirstFolder && folderPlacemark.empty() && name == "Placemark") {
        placemarkStart = from;
        placemarkDepth = depth;
        capturingDirect = false;
      }
    }
    if (empty) {
      if (placemarkStart == from) {
        // An empty placemark: taken as it is.
        placemarkStart = std::string_view::npos;
        if (capturingDirect) {
          out.placemark = markup;
          out.inFolder = false;
          return true;
        }
        folderPlacemark = markup;
      }
      if (depth == 0) break;
      continue;
    }
    open.push_back(name);
    if (open.size() > static_cast<std::size_t>(TINYXML2_MAX_ELEMENT_DEPTH)) return false;
  }
  if (!open.empty() || out.rootTag.empty()) return false;
  out.placemark = folderPlacemark;
  out.inFolder = !folderPlacemark.empty();
  return true;
}

// The document the loader reads: the root as written, holding the placemark it reads (in a
// folder when it came from one) and nothing else. False when the file cannot be read or its
// markup does not nest.
bool LoadKmlOutline(const std::wstring& path, tinyxml2::XMLDocument& doc) {
  std::vector<std::uint8_t> bytes;
  if (ReadModelFileBytes(path, bytes) != ModelFileResult::Ok || bytes.empty()) return false;
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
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
