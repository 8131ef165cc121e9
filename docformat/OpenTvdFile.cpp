#include "docformat/OpenTvdFile.h"

#include <cstring>
#include <vector>

#include "docformat/CLoaderWorkInfoV2.h"
#include "docformat/CLoaderWorkInfoV3.h"
#include "docformat/CLoaderWorkInfoV4.h"
#include "docformat/TvdLayout.h"
#include "platform/UiServices.h"

namespace {

constexpr unsigned kMsgNewVersion = 207;
// Only these bytes of the first line decide: "version 3" followed by anything is binary.
constexpr std::size_t kVersionTagLength = 9;

int Dispatch(const std::wstring& path, const std::uint8_t* data, std::size_t size, PMdoc* doc, bool append,
             int& kind) {
  if (!doc) return 1;
  tvd::ByteReader in(data, size);
  std::string line;
  try {
    line = in.FirstLine();
  } catch (const tvd::FormatError&) {
    return 1;  // an empty file
  }
  if (line.size() < kVersionTagLength || std::memcmp(line.data(), tvd::kVersionLine, kVersionTagLength) != 0) {
    kind = kTvdKindText;
    CLoaderWorkInfoV2 loader(path, doc, append);
    return loader.LoadFromMemory(data, size);
  }

  // A file that ends before its sub-version has none; nothing else stands in for it.
  std::int32_t subVersion;
  try {
    subVersion = in.Int();
  } catch (const tvd::FormatError&) {
    return 1;
  }
  if (subVersion == 4 || subVersion == 5) {
    kind = kTvdKindBinaryV3;
    CLoaderWorkInfoV3 loader(path, doc, append);
    return loader.LoadFromMemory(data, size);
  }
  if (subVersion == 6) {
    kind = kTvdKindBinaryV4;
    CLoaderWorkInfoV4 loader(path, doc, append);
    return loader.LoadFromMemory(data, size);
  }
  if (subVersion >= 7) {
    ShowMessage(kMsgNewVersion, MB_OK);
    return 3;
  }
  return 1;
}

}  // namespace

int OpenTvdFile(const std::wstring& path, PMdoc* doc, bool append, int& kind) {
  std::vector<std::uint8_t> bytes;
  if (!tvd::ReadWholeFile(path, bytes)) return 1;
  return Dispatch(path, bytes.data(), bytes.size(), doc, append, kind);
}

int OpenTvdFromMemory(const std::uint8_t* data, std::size_t size, PMdoc* doc, bool append, int& kind) {
  return Dispatch(L"(memory)", data, size, doc, append, kind);
}
