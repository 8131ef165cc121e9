#include "docformat/OpenTvdFile.h"

#include <cstring>
#include <string>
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

// Runs `loader` and hands on its result, and why it failed when it gives 1.
template <typename Loader>
int RunLoader(Loader& loader, const std::uint8_t* data, std::size_t size, std::string& failure) {
  const int result = loader.LoadFromMemory(data, size);
  if (result == 1) failure = loader.failure();
  return result;
}

int Dispatch(const std::wstring& path, const std::uint8_t* data, std::size_t size, PMdoc* doc, bool append,
             int& kind, std::string& failure) {
  if (!doc) return 1;
  tvd::ByteReader in(data, size);
  std::string line;
  try {
    line = in.FirstLine();
  } catch (const tvd::FormatError&) {
    failure = "the file is empty";
    return 1;
  }
  if (line.size() < kVersionTagLength || std::memcmp(line.data(), tvd::kVersionLine, kVersionTagLength) != 0) {
    kind = kTvdKindText;
    CLoaderWorkInfoV2 loader(path, doc, append);
    return RunLoader(loader, data, size, failure);
  }

  // A file that ends before its sub-version has none; nothing else stands in for it.
  std::int32_t subVersion;
  try {
    subVersion = in.Int();
  } catch (const tvd::FormatError&) {
    failure = "the file ends before its sub-version";
    return 1;
  }
  if (subVersion == 4 || subVersion == 5) {
    kind = kTvdKindBinaryV3;
    CLoaderWorkInfoV3 loader(path, doc, append);
    return RunLoader(loader, data, size, failure);
  }
  if (subVersion == 6) {
    kind = kTvdKindBinaryV4;
    CLoaderWorkInfoV4 loader(path, doc, append);
    return RunLoader(loader, data, size, failure);
  }
  if (subVersion >= 7) {
    ShowMessage(kMsgNewVersion, MB_OK);
    return 3;
  }
  failure = "sub-version " + std::to_string(subVersion) + " is older than any document this program reads";
  return 1;
}

}  // namespace

int OpenTvdFile(const std::wstring& path, PMdoc* doc, bool append, int& kind, std::string* failure) {
  std::string why;
  std::vector<std::uint8_t> bytes;
  int result = 1;
  if (!tvd::ReadWholeFile(path, bytes))
    why = kTvdFileUnreadable;
  else
    result = Dispatch(path, bytes.data(), bytes.size(), doc, append, kind, why);
  if (failure) *failure = result == 1 ? why : std::string();
  return result;
}

int OpenTvdFromMemory(const std::uint8_t* data, std::size_t size, PMdoc* doc, bool append, int& kind,
                      std::string* failure) {
  std::string why;
  const int result = Dispatch(L"(memory)", data, size, doc, append, kind, why);
  if (failure) *failure = result == 1 ? why : std::string();
  return result;
}
