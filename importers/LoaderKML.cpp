#include "importers/LoaderKML.h"

#include <cstring>

#include "core/CMyFilePath.h"
#include "core/PMdoc.h"
#include "core/material/TextureLoadScope.h"
#include "importers/ArchiveUnpack.h"
#include "importers/LoaderDAE.h"
#include "importers/LoaderMQOZ.h"
#include "importers/ModelLoader.h"
#include "importers/StringSeparator.h"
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

}  // namespace

std::wstring KmlModelMissingMessage(const std::wstring& link) {
  return L"KML ファイルがリンクしているモデルファイルが見つからないか、ファイルでないため、読み込めませんでした:\n" + link;
}

int LoaderKML::Load() {
  // Entities are resolved here, not by the parser, so that a link naming an entity the file
  // cannot define (tinyxml2 reads no document type) is seen and refused.
  tinyxml2::XMLDocument doc(false);
  if (!LoadXmlFile(path_, doc)) return kImportFailed;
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
