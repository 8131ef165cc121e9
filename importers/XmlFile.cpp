#include "importers/XmlFile.h"

#include <filesystem>
#include <vector>

#include "core/CMyFilePath.h"
#include "importers/ModelFileBuffer.h"
#include "platform/codepage.h"

bool ParseXml(const char* data, std::size_t size, tinyxml2::XMLDocument& doc) {
  if (size == 0) return false;
  return doc.Parse(data, size) == tinyxml2::XML_SUCCESS;
}

bool LoadXmlFile(const std::wstring& path, tinyxml2::XMLDocument& doc) {
  std::vector<std::uint8_t> bytes;
  if (ReadModelFileBytes(path, bytes, kMaxXmlFileBytes) != ModelFileResult::Ok) return false;
  return ParseXml(reinterpret_cast<const char*>(bytes.data()), bytes.size(), doc);
}

std::string_view XmlText(const tinyxml2::XMLElement* e) {
  const char* t = e ? e->GetText() : nullptr;
  return t ? std::string_view(t) : std::string_view();
}

std::string_view XmlAttribute(const tinyxml2::XMLElement* e, const char* name) {
  const char* a = e ? e->Attribute(name) : nullptr;
  return a ? std::string_view(a) : std::string_view();
}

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
