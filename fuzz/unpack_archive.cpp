// libFuzzer target: archive bytes (zip or 7z) unpacked into a private folder, kept as a tree and
// flattened. Whatever the bytes, the unpacking ends, writes nothing outside the folder and
// leaves no link behind; the folder is removed afterwards.
// The input is read under an import budget of the import road's sizes (ImportRoadBudget.h).
//
// Tests replay the seeds by including this file with TV_FUZZ_NO_ENTRY defined and calling
// UnpackFuzzOne.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "fuzz/ImportRoadBudget.h"
#include "importers/ArchiveUnpack.h"
#include "platform/TempFolder.h"
#include "platform/codepage.h"

inline int UnpackFuzzOne(const std::uint8_t* data, std::size_t size) {
  TempFolder work("fuzz_unpack");
  if (!work.ok()) return 0;
  const std::filesystem::path archive = work.path() / "input.bin";
  std::ofstream(archive, std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  int result = 0;
  for (bool flatten : {false, true}) {
    TempFolder out("out", work.path());
    if (!out.ok()) continue;
    // A refusal is an archive too large for the import.
    result = UnderImportBudget(size, static_cast<int>(UnpackResult::TooLarge),
                               [&] { return static_cast<int>(UnpackArchive(Utf8ToWide(archive.string()), out.path(), flatten)); });
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(out.path(), ec); !ec && it != std::filesystem::recursive_directory_iterator();
         it.increment(ec)) {
      if (it->is_symlink()) std::abort();  // only regular files and folders are ever made
    }
  }
  return result;
}

#ifndef TV_FUZZ_NO_ENTRY
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  UnpackFuzzOne(data, size);
  return 0;
}
#endif
