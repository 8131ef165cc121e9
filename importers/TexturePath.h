#pragma once
// Where a texture named inside a model file lies. Every loader that reads texture file names
// resolves them here, against the path of the model file it reads:
//   1. a relative name is tried in the model file's folder, an absolute one as it stands;
//   2. failing that, the bare file name (folders dropped, '/' and '\' both separators) is tried
//      in the model file's folder;
//   3. failing that, the texture is not found and the result is empty.
// Only regular files count as found, so a folder or FIFO named as a texture is passed over.

#include <string>

// The native path of the texture file, or empty when neither candidate names a regular file.
std::wstring ResolveTexturePath(const std::wstring& modelPath, const std::wstring& storedName);
