#include "platform/TempFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {


bool EnsureWritable(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) return false;
  if ((st.st_mode & S_IRWXU) == S_IRWXU) return true;
  return fchmod(fd, (st.st_mode & 07777) | S_IRWXU) == 0;
}

// Deletes everything inside the folder open as `dirFd` (which it closes). False at the first
// entry that cannot be deleted. Each entry is visited once and each folder read once, so the
// removal costs a few calls per file and folder, however the tree is shaped.
bool RemoveContents(int dirFd, std::size_t depth) {
  if (depth > kMaxRemovableFolderDepth) {
    close(dirFd);
    return false;
  }
  EnsureWritable(dirFd);
  DIR* dir = fdopendir(dirFd);  // owns dirFd from here on
  if (!dir) {
    close(dirFd);
    return false;
  }
  bool ok = true;
  while (ok) {
    errno = 0;
    dirent* e = readdir(dir);
    if (!e) {
      if (errno != 0) ok = false;
      break;
    }
    const char* name = e->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    // What the listing says is no folder goes in one call; what turns out to be a folder after
    // all, or is not told, is looked at first.
    if (e->d_type != DT_DIR && e->d_type != DT_UNKNOWN) {
      if (unlinkat(dirFd, name, 0) == 0 || errno == ENOENT) continue;
      if (errno != EISDIR && errno != EPERM) {
        ok = false;
        break;
      }
    }
    struct stat st;
    if (fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      ok = (errno == ENOENT);
      continue;
    }
    if (S_ISDIR(st.st_mode)) {
      int sub = openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub < 0 && errno == EACCES && fchmodat(dirFd, name, (st.st_mode & 07777) | S_IRWXU, 0) == 0)
        sub = openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub < 0) {
        ok = false;
        break;
      }
      struct stat opened;
      if (fstat(sub, &opened) != 0 || opened.st_dev != st.st_dev || opened.st_ino != st.st_ino) {
        close(sub);  // the entry changed under us: leave it
        ok = false;
        break;
      }
      if (!RemoveContents(sub, depth + 1) || unlinkat(dirFd, name, AT_REMOVEDIR) != 0) ok = false;
    } else if (unlinkat(dirFd, name, 0) != 0) {
      ok = false;
    }
  }
  closedir(dir);
  return ok;
}

}  // namespace

std::filesystem::path SystemTempFolder() {
  const char* env = std::getenv("TMPDIR");
  if (env && env[0] == '/') {
    struct stat st;
    if (stat(env, &st) == 0 && S_ISDIR(st.st_mode)) return std::filesystem::path(env);
  }
  return std::filesystem::path("/tmp");
}

bool RemoveFolderTree(const std::filesystem::path& folder) {
  // "link/" would make the system follow the link; look at the name itself.
  std::string name = folder.string();
  while (name.size() > 1 && name.back() == '/') name.pop_back();
  if (name.empty() || name == "/") return false;
  struct stat st;
  if (lstat(name.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  int fd = open(name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  if (!RemoveContents(fd, 0)) return false;
  return rmdir(name.c_str()) == 0;
}

TempFolder::TempFolder(const std::string& prefix, const std::filesystem::path& parent) {
  if (prefix.find('/') != std::string::npos) return;
  std::filesystem::path base = parent.empty() ? SystemTempFolder() : parent;
  std::string pattern = (base / (prefix + "XXXXXX")).string();
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (mkdtemp(buf.data())) path_ = buf.data();
}

TempFolder::~TempFolder() { Remove(); }

TempFolder::TempFolder(TempFolder&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }

TempFolder& TempFolder::operator=(TempFolder&& other) noexcept {
  if (this != &other) {
    Remove();
    path_ = std::move(other.path_);
    other.path_.clear();
  }
  return *this;
}

bool TempFolder::Remove() {
  if (path_.empty()) return true;
  bool ok = RemoveFolderTree(path_);
  path_.clear();
  return ok;
}
