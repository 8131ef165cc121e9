/*
 * Finds and reads the model inside a Metasequoia archive. Load unpacks the archive into a
 * temporary folder, ChooseUnpackedModel picks the model among the unpacked names, and ImportMQO
 * reads it there. Textures planned during that read are decoded only when it succeeds, while
 * `work` still holds the folder.
 */
#include "importers/LoaderMQOZ.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/CMyFilePath.h"
#include "core/ImportBudget.h"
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
    // Only ASCII letters change; bytes of multi-byte UTF-8 characters are kept as they are.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return s;
}

}  // namespace

std::string ChooseUnpackedModel(std::vector<std::string> names, const std::string& preferred, const std::string& extension) {
  // Each name is lowered once; the sort compares (lowered, name) pairs. Its work is charged to the
  // import: some comparisons of the names' bytes for every name.
  std::uint64_t bytes = 0;
  for (const std::string& n : names) bytes += n.size() + 32;
  std::uint64_t depth = 1;
  // The depth is about log2 of the count plus one: for 8 names, k goes 8, 4, 2, so depth is 4.
  for (std::size_t k = names.size(); k > 1; k /= 2) ++depth;
  ChargeImportWork(4 * bytes * depth);
  std::vector<std::pair<std::string, std::string>> byLower;
  byLower.reserve(names.size());
  for (std::string& n : names) {
    std::string lower = LowerAscii(n);
    byLower.emplace_back(std::move(lower), std::move(n));
  }
  // Pairs sort by lowered name, then by the name itself, so names differing only in case keep a
  // fixed order.
  std::sort(byLower.begin(), byLower.end());
  const std::string want = LowerAscii(preferred);
  for (const auto& [lower, n] : byLower) {
    // An empty preferred name never matches, so an empty file name is never chosen here.
    if (!want.empty() && lower == want) return n;
  }
  const std::string ext = LowerAscii(extension);
  for (const auto& [lower, n] : byLower) {
    // The name must be longer than the extension, so a file named just ".mqo" is passed over.
    if (lower.size() > ext.size() && lower.compare(lower.size() - ext.size(), ext.size(), ext) == 0) return n;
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
  // A failed import skips decoding; its status is returned unchanged.
  if (status == kImportOk) DecodePlannedTextureLoads();
  return status;
}

int ImportMQOZ(std::wstring path, PMdoc* doc) {
  LoaderMQOZ loader(std::move(path), doc);
  return loader.Load();
}
