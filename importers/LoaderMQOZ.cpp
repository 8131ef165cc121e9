#include "importers/LoaderMQOZ.h"

#include <algorithm>

#include "core/CMyFilePath.h"
#include "core/material/TextureLoadScope.h"
#include "importers/ArchiveUnpack.h"
#include "importers/LoaderMQO.h"
#include "importers/ModelLoader.h"
#include "platform/TempFolder.h"
#include "platform/UiServices.h"
#include "platform/codepage.h"

namespace {

std::string LowerAscii(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return s;
}

}  // namespace

std::string ChooseUnpackedModel(std::vector<std::string> names, const std::string& preferred, const std::string& extension) {
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return LowerAscii(a) != LowerAscii(b) ? LowerAscii(a) < LowerAscii(b) : a < b; });
  const std::string want = LowerAscii(preferred);
  for (const std::string& n : names) {
    if (!want.empty() && LowerAscii(n) == want) return n;
  }
  const std::string ext = LowerAscii(extension);
  for (const std::string& n : names) {
    const std::string l = LowerAscii(n);
    if (l.size() > ext.size() && l.compare(l.size() - ext.size(), ext.size(), ext) == 0) return n;
  }
  return {};
}

int LoaderMQOZ::Load() {
  TempFolder work("tavelund_temp");
  std::vector<std::string> files;
  if (!work.ok() || UnpackArchive(path_, work.path(), true, &files) != UnpackResult::Ok) {
    ShowMessage(L"Error: Failed to unzip", MB_OK);
    return kImportReported;
  }
  const std::string preferred = WideToUtf8(CMyFilePath::GetNameWithoutExtension(path_)) + ".mqo";
  const std::string chosen = ChooseUnpackedModel(files, preferred, ".mqo");
  if (chosen.empty()) {
    ShowMessage(L"Error: Can not find MQO file in the MQOZ.", MB_OK);
    return kImportReported;
  }
  // The textures are loaded while the model is read, and decoded before the folder goes.
  const int status = ImportMQO(Utf8ToWide((work.path() / chosen).string()), doc_);
  if (status == kImportOk) DecodePlannedTextureLoads();
  return status;
}

int ImportMQOZ(std::wstring path, PMdoc* doc) {
  LoaderMQOZ loader(std::move(path), doc);
  return loader.Load();
}
