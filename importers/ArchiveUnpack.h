#pragma once
// Unpacking of the zipped model formats (zip, and 7z for Metasequoia archives) into a private
// folder, without any outside program. Only regular files are written. Stored names are split on
// '/' and '\', empty, "." and ".." parts and drive or root prefixes are dropped, so nothing
// lands outside the folder; every file is created anew and never through a link (a later entry
// of an equal name replaces the earlier file, so the last is kept, as an unpacking that
// overwrites keeps it; a folder of that name stays and the entry is passed over). Zip names without the UTF-8 flag are read in
// code page 932. A file stored deeper than maxFolderDepth folders is passed over, so that the
// folder can always be removed again (see RemoveFolderTree). The number of entries (each folder
// the unpacking makes counting as one more) and the bytes inflated are capped, and the work of
// making and later removing every file and folder is charged to the import budget before it is
// done. The bytes are capped also by the free space of the folder's file system: every byte
// counts, of the entries written, replaced and passed over alike, and is charged to the import
// budget's inflated bytes; an entry whose stored size does not fit under the cap is refused before
// anything of it is read, and an entry that gives more bytes than its stored size is refused as
// damaged when it does. Entries passed over have a smaller cap of their own besides.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/ImportBudget.h"

struct UnpackLimits {
  // Entries of the archive and folders made, together.
  std::size_t maxEntries = 10000;
  // The import budget's inflated bytes: the cap of an unpacking outside an import.
  std::uint64_t maxBytes = kImportBudgetSizes.inflatedBytes;
  // Bytes of the entries passed over (files too deep, what is not a regular file, a file where
  // a folder stands), which count against maxBytes as well.
  std::uint64_t maxPassedOverBytes = std::uint64_t{64} << 20;
  // Folders above a file (never more than the folder removal walks).
  std::size_t maxFolderDepth = 64;
  // What the unpacking leaves free on the folder's file system.
  std::uint64_t keepFree = std::uint64_t{64} << 20;
};

// The bytes an unpacking into `folder` may write in all: `maxBytes`, or the free space of the
// folder's file system less `keepFree` when that is less (0 when there is no more room; `maxBytes`
// when the free space cannot be read).
std::uint64_t UnpackByteCap(const std::filesystem::path& folder, const UnpackLimits& limits);

enum class UnpackResult {
  Ok,
  NotReadable,  // no regular file at the path, or not an archive the reader knows
  Damaged,      // the archive ends or breaks in the middle
  TooManyEntries,
  TooLarge,     // more bytes than the cap, stored or inflated
  WriteFailed,  // the folder could not be written
};

// Unpacks the archive at `archive` into the existing folder `folder`. With `flatten` every file
// goes straight into the folder under its bare name; otherwise the stored folders are kept.
// `written` receives the relative paths ('/'-separated, UTF-8) of the files written, once each,
// in the order they were first written.
UnpackResult UnpackArchive(const std::wstring& archive, const std::filesystem::path& folder, bool flatten,
                           std::vector<std::string>* written = nullptr, const UnpackLimits& limits = {});

// The parts of a stored name that may be used on disk (see above); empty when none is left.
std::vector<std::string> SanitizedNameParts(const std::string& storedName);
