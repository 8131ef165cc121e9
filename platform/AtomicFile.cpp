#include "platform/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace {

bool g_failNextCommit = false;

std::string Describe(const std::string& what, const std::filesystem::path& path, int err) {
  std::string s = what + " '" + path.string() + "'";
  if (err != 0) s += ": " + std::string(std::strerror(err));
  return s;
}

// The mode a plain open(path, O_CREAT, 0666) would give, for a target that does not exist yet.
mode_t NewFileMode() {
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// The start of a target's name that its temporary file's name repeats (so that one left behind
// by a crash is told by its name), short enough that the temporary name fits wherever the target's
// does; cut before a character, not inside one.
std::string TemporaryStem(const std::string& name) {
  constexpr std::size_t kKept = 32;
  if (name.size() <= kKept) return name;
  std::size_t end = kKept;
  while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
  return name.substr(0, end);
}

// After a rename the directory entry itself must reach the disk too.
void SyncFolder(const std::filesystem::path& folder) {
  int dfd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    fsync(dfd);
    close(dfd);
  }
}

}  // namespace

namespace atomic_file_testing {
void FailNextCommit() { g_failNextCommit = true; }
}  // namespace atomic_file_testing

AtomicFileWriter::AtomicFileWriter(std::filesystem::path target) : target_(std::move(target)) {
  // A link (a settings file kept elsewhere, say) stays a link: the file it names is replaced.
  std::error_code ec;
  if (std::filesystem::is_symlink(target_, ec)) {
    std::filesystem::path real = std::filesystem::canonical(target_, ec);
    if (!ec) target_ = real;
  }
  std::filesystem::path folder = target_.parent_path();
  std::string name = target_.filename().string();
  if (name.empty()) {
    Fail("no file name in", EINVAL);
    return;
  }
  const std::filesystem::path where = folder.empty() ? std::filesystem::path(".") : folder;
  // A name the folder cannot hold is refused before anything is written.
  const long longest = pathconf(where.c_str(), _PC_NAME_MAX);
  if (longest > 0 && name.size() > static_cast<std::size_t>(longest)) {
    Fail("the name is too long for a file of", ENAMETOOLONG);
    return;
  }
  std::string pattern = (where / ("." + TemporaryStem(name) + ".XXXXXX")).string();
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  fd_ = mkostemp(buf.data(), O_CLOEXEC);
  if (fd_ < 0) {
    Fail("cannot create a temporary file beside", errno);
    return;
  }
  temp_ = buf.data();
}

AtomicFileWriter::~AtomicFileWriter() {
  if (!done_) Abandon();
}

bool AtomicFileWriter::Fail(const std::string& what, int err) {
  if (!failed_) error_ = Describe(what, target_, err);
  failed_ = true;
  return false;
}

std::FILE* AtomicFileWriter::File() {
  if (failed_ || done_) return nullptr;
  if (!file_) {
    file_ = fdopen(fd_, "wb");
    if (!file_) {
      Fail("cannot open the temporary file for", errno);
      return nullptr;
    }
    fd_ = -1;  // now owned by file_
  }
  return file_;
}

bool AtomicFileWriter::Commit() {
  if (done_) return false;
  if (failed_) {
    Abandon();
    return false;
  }
  int err = 0;
  if (file_) {
    if (std::fflush(file_) != 0 || std::ferror(file_)) err = errno ? errno : EIO;
    if (!err && fsync(fileno(file_)) != 0) err = errno;
    if (std::fclose(file_) != 0 && !err) err = errno ? errno : EIO;
    file_ = nullptr;
  } else {
    // A library may have replaced the temporary file by name; sync what the name holds now.
    if (fd_ >= 0) {
      close(fd_);
      fd_ = -1;
    }
    int fd = open(temp_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      err = errno;
    } else {
      if (fsync(fd) != 0) err = errno;
      close(fd);
    }
  }
  if (err) {
    Fail("cannot write", err);
    Abandon();
    return false;
  }
  // mkstemp made the file private; give it what the old file had, or the usual mode.
  struct stat st;
  mode_t mode = (stat(target_.c_str(), &st) == 0) ? (st.st_mode & 07777) : NewFileMode();
  if (chmod(temp_.c_str(), mode) != 0) {
    Fail("cannot set the permissions of", errno);
    Abandon();
    return false;
  }
  if (g_failNextCommit) {
    g_failNextCommit = false;
    Fail("cannot write", ENOSPC);
    Abandon();
    return false;
  }
  if (rename(temp_.c_str(), target_.c_str()) != 0) {
    Fail("cannot replace", errno);
    Abandon();
    return false;
  }
  done_ = true;
  SyncFolder(target_.parent_path());
  return true;
}

void AtomicFileWriter::Abandon() {
  if (file_) {
    std::fclose(file_);
    file_ = nullptr;
  }
  if (fd_ >= 0) {
    close(fd_);
    fd_ = -1;
  }
  if (!temp_.empty()) unlink(temp_.c_str());
  done_ = true;
  if (!failed_) {
    failed_ = true;
    error_ = Describe("abandoned writing", target_, 0);
  }
}

bool WriteFileAtomically(const std::filesystem::path& path, const std::function<bool(std::FILE*)>& writer,
                         std::string* error) {
  AtomicFileWriter w(path);
  std::FILE* f = w.File();
  bool ok = f != nullptr && writer(f);
  if (ok) ok = w.Commit();
  else w.Abandon();
  if (!ok && error) *error = w.error();
  return ok;
}

bool WriteFileAtomically(const std::filesystem::path& path, std::string_view data, std::string* error) {
  return WriteFileAtomically(
      path,
      [data](std::FILE* f) { return data.empty() || std::fwrite(data.data(), 1, data.size(), f) == data.size(); },
      error);
}
