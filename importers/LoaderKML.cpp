#include "importers/LoaderKML.h"

#include <cstring>

#include "core/CMyFilePath.h"
#include "core/PMdoc.h"
#include "core/material/RegularFile.h"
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

int LoaderKML::Load() {
  tinyxml2::XMLDocument doc;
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
  const std::wstring model = CMyFilePath::MakeAbsolute(path_, Utf8OrAnsiToWide(XmlText(href)));
  if (!confineTo_.empty() && !PathIsInside(model, confineTo_)) return kImportReported;
  if (!RegularFile::IsRegularFile(CMyFilePath::ToNativePath(model))) return kImportReported;
  LoaderDAE dae(CMyFilePath::ToNativePath(model), model_, confineTo_);
  return dae.Load();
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
  return loader.Load();
}

int ImportKML(std::wstring path, PMdoc* doc) {
  LoaderKML loader(std::move(path), doc->model);
  return loader.Load();
}

int ImportKMZ(std::wstring path, PMdoc* doc) {
  LoaderKMZ loader(std::move(path), doc->model);
  return loader.Load();
}
