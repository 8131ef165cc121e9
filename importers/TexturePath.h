#pragma once
// Where a texture named inside a model file lies. Every loader that reads texture file names
// resolves them here, against the path of the model file it reads:
//   1. a relative name is tried in the model file's folder, an absolute one as it stands;
//   2. failing that, the bare file name (folders dropped, '/' and '\' both separators) is tried
//      in the model file's folder;
//   3. failing that, the texture is not found and the result is empty.
// Only regular files count as found, so a folder or FIFO named as a texture is passed over.

#include <string>
#include <unordered_map>
#include <vector>

// The native path of the texture file, or empty when neither candidate names a regular file.
std::wstring ResolveTexturePath(const std::wstring& modelPath, const std::wstring& storedName);

// The rule above, then a file of the same bare name in the model file's folder written in other
// letter case (files made on systems whose names ignore case often name their textures so): of
// several, the first by path. The folder is listed once, at the first name that needs it, however
// many names are looked up.
class TextureFinderAnyCase {
 public:
  explicit TextureFinderAnyCase(std::wstring modelPath) : modelPath_(std::move(modelPath)) {}
  // The native path of the texture file, or empty.
  std::wstring Find(const std::wstring& storedName);

 private:
  std::wstring modelPath_;
  bool listed_ = false;
  // The folder's entries by their names in lower case: their paths, sorted.
  std::unordered_map<std::wstring, std::vector<std::wstring>> byLowerName_;
};
