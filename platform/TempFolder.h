#pragma once
// Private temporary folders (mode 0700, made by mkdtemp so no other user can place files or links
// in them beforehand) and the removal of folder trees that never follows a symbolic link out of
// the tree.

#include <cstddef>
#include <filesystem>
#include <string>

// The folder for temporary files: $TMPDIR when it names an existing folder, else /tmp.
std::filesystem::path SystemTempFolder();

// How many folder levels below the folder RemoveFolderTree walks: every level holds one open
// folder. A tree deeper than this cannot be removed.
inline constexpr std::size_t kMaxRemovableFolderDepth = 256;

// Deletes `folder` with everything in it. Symbolic links inside are removed as links; what they
// point to is never touched. Entries that refuse deletion because their folder is read-only are
// retried after giving that folder (inside the tree) write permission. Stops at the first
// failure (what was deleted stays deleted). True when the folder itself was removed; false when
// `folder` is not a folder (a link to a folder counts as not a folder and is left alone).
bool RemoveFolderTree(const std::filesystem::path& folder);

class TempFolder {
 public:
  // Creates "<parent>/<prefix>XXXXXX"; `parent` empty means SystemTempFolder(). ok() tells
  // whether the folder exists.
  explicit TempFolder(const std::string& prefix = "tavelund_temp", const std::filesystem::path& parent = {});
  ~TempFolder();  // removes the folder and everything in it
  TempFolder(TempFolder&& other) noexcept;
  TempFolder& operator=(TempFolder&& other) noexcept;
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  bool ok() const { return !path_.empty(); }
  const std::filesystem::path& path() const { return path_; }
  // Removes the folder now; true when it is gone.
  bool Remove();

 private:
  std::filesystem::path path_;
};
