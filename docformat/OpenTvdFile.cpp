#include "docformat/OpenTvdFile.h"

#include <cstring>
#include <memory>
#include <string>

#include "docformat/CLoaderWorkInfoV2.h"
#include "docformat/CLoaderWorkInfoV3.h"
#include "docformat/CLoaderWorkInfoV4.h"
#include "docformat/TvdLayout.h"
#include "platform/UiServices.h"

namespace {

constexpr unsigned kMsgNewVersion = 207;
// Only these bytes of the first line decide: "version 3" followed by anything is binary.
constexpr std::size_t kVersionTagLength = 9;

// Runs `loader` on `in` and hands on its result, and why it failed when it gives 1.
template <typename Loader>
int RunLoader(Loader& loader, tvd::ByteReader& in, const TvdReadOptions& options, std::string& failure) {
  loader.SetMirrorPairing(options.pairMirrorEdges);
  const int result = loader.LoadFrom(in);
  if (result == 1) failure = loader.failure();
  return result;
}

// `memory`: the document's bytes when `in` reads them from memory, null when it reads a file.
int Dispatch(const std::wstring& path, tvd::ByteReader& in, const std::uint8_t* memory, PMdoc* doc, bool append,
             int& kind, const TvdReadOptions& options, std::string& failure) {
  if (!doc) return 1;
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
    // The text generation is parsed in memory.
    std::unique_ptr<std::uint8_t[]> bytes;
    if (!memory) {
      bytes = in.ReadAll();
      if (!bytes) {
        failure = kTvdFileUnreadable;
        return 1;
      }
      memory = bytes.get();
    }
    const int result = loader.LoadFromMemory(memory, in.size());
    if (result == 1) failure = loader.failure();
    return result;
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
    return RunLoader(loader, in, options, failure);
  }
  if (subVersion == 6) {
    kind = kTvdKindBinaryV4;
    CLoaderWorkInfoV4 loader(path, doc, append);
    return RunLoader(loader, in, options, failure);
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
  return OpenTvdFile(path, doc, append, kind, TvdReadOptions{}, failure);
}

int OpenTvdFile(const std::wstring& path, PMdoc* doc, bool append, int& kind, const TvdReadOptions& options,
                std::string* failure) {
  std::string why;
  int result = 1;
  // The file is read a window at a time by the reader of its generation; it is never held whole.
  if (const std::unique_ptr<tvd::ByteReader> in = tvd::ByteReader::OpenFile(path)) {
    in->SetProgress(options.progress);
    try {
      result = Dispatch(path, *in, nullptr, doc, append, kind, options, why);
    } catch (const tvd::ReadCancelled&) {
      // Stopped before a reader began (the readers end their own reads as cancelled).
      result = kTvdReadCancelled;
    }
  } else {
    why = kTvdFileUnreadable;
  }
  if (failure) *failure = result == 1 ? why : std::string();
  return result;
}

int OpenTvdFromMemory(const std::uint8_t* data, std::size_t size, PMdoc* doc, bool append, int& kind,
                      std::string* failure) {
  std::string why;
  tvd::ByteReader in(data, size);
  const int result = Dispatch(L"(memory)", in, data, doc, append, kind, TvdReadOptions{}, why);
  if (failure) *failure = result == 1 ? why : std::string();
  return result;
}
