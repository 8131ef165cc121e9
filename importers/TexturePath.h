#pragma once
// Where a texture named inside a model file lies. Every loader that reads texture file names
// resolves them here, against the path of the model file it reads:
//   1. a relative name is tried in the model file's folder, an absolute one as it stands;
//   2. failing that, the bare file name (folders dropped, '/' and '\' both separators) is tried
//      in the model file's folder;
//   3. failing that, the texture is not found and the result is empty.
// Only regular files count as found, so a folder or FIFO named as a texture is passed over.
//
// A name is kept as the bytes the model file holds (FileNameToWide): a file unpacked from a
// Windows archive is named on the disk in the bytes its model names it by, whatever their code
// page, and those bytes are looked for first.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/codepage.h"

// The native path of the texture file, or empty when neither candidate names a regular file.
std::wstring ResolveTexturePath(const std::wstring& modelPath, const std::wstring& storedName);

// The rule above, then the same candidates with their names read as text: a file of the same
// name in other letter case (files made on systems whose names ignore case often name their
// textures so), or whose name an unpacker wrote as UTF-8 text where the model holds the bytes
// of another code page (or the other way round). Names that are not UTF-8 are read in the code
// page given, each folder or file name on its own. Every folder of a relative name is matched so,
// from the model file's folder down; of several matches the first by name. Each folder is listed
// once, at the first name that needs it, however many names are looked up; its entries are
// charged to the import in progress as work.
class TextureFinderAnyCase {
 public:
  explicit TextureFinderAnyCase(std::wstring modelPath, unsigned codePage = kSystemAnsiCodePage)
      : modelPath_(std::move(modelPath)), codePage_(codePage) {}
  // The native path of the texture file named `storedName` by the rule, or empty.
  std::wstring Find(const std::wstring& storedName);
  // The native path of the regular file at `path` (absolute, or relative to the model file's
  // folder) as it stands or matched as above, without the rule's second step; empty when none.
  std::wstring FindAt(const std::wstring& path);

 private:
  // The folder's entries by their names as matched (read as text, in lower case): their names,
  // sorted.
  using Listing = std::unordered_map<std::wstring, std::vector<std::wstring>>;
  const Listing& ListFolder(const std::wstring& folder);
  // The path of a regular file (or, with `folder`, a folder) reached from `folder` (native, with
  // its trailing '/') through `parts`, each part matched as above; empty when there is none.
  std::wstring Walk(std::wstring folder, const std::vector<std::wstring>& parts);
  std::wstring MatchKey(const std::wstring& name) const;

  std::wstring modelPath_;
  unsigned codePage_;
  std::unordered_map<std::wstring, Listing> listings_;  // by folder
};

// The path with each folder or file name that is not UTF-8 read as text in `codePage` (names
// that are UTF-8 stay as they are); a path without such names is returned as it is.
std::wstring DecodedFileName(const std::wstring& path, unsigned codePage = kSystemAnsiCodePage);
