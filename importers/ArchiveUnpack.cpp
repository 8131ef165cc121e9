#include "importers/ArchiveUnpack.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <memory>

#include "core/ImportBudget.h"
#include "importers/StringSeparator.h"
#include "platform/TempFolder.h"
#include "platform/codepage.h"

namespace {

struct ArchiveCloser {
  void operator()(archive* a) const { archive_read_free(a); }
};

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(Fd&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  Fd& operator=(Fd&& o) noexcept {
    if (this != &o) {
      if (fd_ >= 0) ::close(fd_);
      fd_ = o.fd_;
      o.fd_ = -1;
    }
    return *this;
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

bool WriteAll(int fd, const void* data, std::size_t size) {
  auto p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

Fd OpenFolderAt(int parent, const std::string& name) {
  return Fd(::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// The work of the unpacking, in the steps of the import budget (about a nanosecond each), charged
// before it is done. A folder or a file costs the unpacking far more than its bytes: it is made
// on the disk, walked and removed again with the working folder, and the file system records each
// of those in its journal. A folder made and removed takes from a tenth of a millisecond on an
// idle disk to two or three on a busy one, a file a tenth to a third: they are charged at the busy
// end, so that an archive listing folders by the thousand is refused before it costs the time its
// work stands for on any disk. Real archives hold a model, its textures and a few folders (a
// model's archive flattened holds none); some four hundred folders fit in the work any import may
// do, and more as its files grow.
constexpr std::uint64_t kEntryWork = 2'000;        // reading an entry's header, weighing its name
constexpr std::uint64_t kFolderWork = 2'500'000;   // making a folder, and removing it with the tree
constexpr std::uint64_t kFileWork = 250'000;       // making a file, and removing it with the tree
constexpr std::uint64_t kOpenFolderWork = 5'000;   // opening a folder made before
constexpr std::uint64_t kByteWork = 2;             // inflating a byte and writing it or passing it over

// The folders above the file written last, open from the top, so that the files of one folder,
// which archives list together, open each folder once; only the part of a path that differs from
// the last file's is walked again. Every folder made counts as one more entry against the cap.
class FolderChain {
 public:
  FolderChain(int root, std::size_t& entries, std::size_t maxEntries) : root_(root), entries_(entries), maxEntries_(maxEntries) {}

  // Opens the folder that holds `parts.back()`, making the folders that are missing (never
  // through a link): its descriptor, or -1 when a file or something else stands where a folder
  // should be (the entry is passed over then). False when a folder to make passes the cap.
  bool Open(const std::vector<std::string>& parts, int& folder) {
    folder = -1;
    const std::size_t folders = parts.size() - 1;
    std::size_t same = 0;
    while (same < folders && same < names_.size() && names_[same] == parts[same]) ++same;
    names_.resize(same);
    fds_.resize(same);
    for (std::size_t i = same; i < folders; ++i) {
      const int parent = i == 0 ? root_ : fds_[i - 1].get();
      ChargeImportWork(kOpenFolderWork);
      Fd dir = OpenFolderAt(parent, parts[i]);
      if (dir.get() < 0 && errno == ENOENT) {
        if (++entries_ > maxEntries_) return false;
        ChargeImportWork(kFolderWork);
        if (::mkdirat(parent, parts[i].c_str(), 0700) != 0 && errno != EEXIST) return true;
        dir = OpenFolderAt(parent, parts[i]);
      }
      if (dir.get() < 0) return true;
      names_.push_back(parts[i]);
      fds_.push_back(std::move(dir));
    }
    folder = folders == 0 ? root_ : fds_[folders - 1].get();
    return true;
  }

 private:
  int root_;
  std::size_t& entries_;
  std::size_t maxEntries_;
  std::vector<std::string> names_;
  std::vector<Fd> fds_;
};

// libarchive converts stored names to the character set of the calling thread's locale. For the
// time of one unpacking the thread works in UTF-8, so that names come out as UTF-8 whatever the
// user's locale is; the rest of the program keeps its locale.
class ScopedUtf8ThreadLocale {
 public:
  ScopedUtf8ThreadLocale() : locale_(newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr))) {
    if (locale_) previous_ = uselocale(locale_);
  }
  ~ScopedUtf8ThreadLocale() {
    if (locale_) {
      uselocale(previous_);
      freelocale(locale_);
    }
  }
  ScopedUtf8ThreadLocale(const ScopedUtf8ThreadLocale&) = delete;
  ScopedUtf8ThreadLocale& operator=(const ScopedUtf8ThreadLocale&) = delete;

 private:
  locale_t locale_;
  locale_t previous_ = LC_GLOBAL_LOCALE;
};

}  // namespace

std::vector<std::string> SanitizedNameParts(const std::string& storedName) {
  std::vector<std::string> parts;
  std::string part;
  auto flush = [&]() {
    if (!part.empty() && part != "." && part != "..") parts.push_back(part);
    part.clear();
  };
  for (char c : storedName) {
    if (c == '/' || c == '\\') {
      flush();
    } else if (c == '\0') {
      break;
    } else {
      part.push_back(c);
    }
  }
  flush();
  // A drive prefix ("C:") names no folder of ours.
  if (!parts.empty() && parts[0].size() == 2 && parts[0][1] == ':') parts.erase(parts.begin());
  return parts;
}

std::uint64_t UnpackByteCap(const std::filesystem::path& folder, const UnpackLimits& limits) {
  struct statvfs fs;
  if (::statvfs(folder.c_str(), &fs) != 0) return limits.maxBytes;
  const std::uint64_t unit = fs.f_frsize ? fs.f_frsize : fs.f_bsize;
  const std::uint64_t blocks = fs.f_bavail;
  const std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
  const std::uint64_t available = unit != 0 && blocks > most / unit ? most : blocks * unit;
  const std::uint64_t room = available > limits.keepFree ? available - limits.keepFree : 0;
  return room < limits.maxBytes ? room : limits.maxBytes;
}

UnpackResult UnpackArchive(const std::wstring& archivePath, const std::filesystem::path& folder, bool flatten,
                           std::vector<std::string>* written, const UnpackLimits& limits) {
  const std::string path = WideToUtf8(archivePath);
  // O_NONBLOCK: a FIFO named as an archive must not block the open; it is refused below.
  Fd in(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (in.get() < 0) return UnpackResult::NotReadable;
  struct stat st;
  if (::fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode)) return UnpackResult::NotReadable;
  Fd root(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (root.get() < 0) return UnpackResult::WriteFailed;

  ScopedUtf8ThreadLocale utf8;
  std::unique_ptr<archive, ArchiveCloser> a(archive_read_new());
  if (!a) return UnpackResult::NotReadable;
  archive_read_support_format_zip(a.get());
  archive_read_support_format_7zip(a.get());
  archive_read_set_format_option(a.get(), "zip", "hdrcharset", "CP932");
  if (archive_read_open_fd(a.get(), in.get(), 64 * 1024) != ARCHIVE_OK) return UnpackResult::NotReadable;

  const std::uint64_t cap = UnpackByteCap(folder, limits);
  const std::size_t folderDepth = std::min<std::size_t>(limits.maxFolderDepth, kMaxRemovableFolderDepth);
  std::size_t entries = 0;
  std::uint64_t total = 0, passed = 0;
  std::vector<char> buffer(64 * 1024);
  FolderChain chain(root.get(), entries, limits.maxEntries);
  for (;;) {
    archive_entry* e = nullptr;
    const int r = archive_read_next_header(a.get(), &e);
    if (r == ARCHIVE_EOF) break;
    if (r < ARCHIVE_WARN) return entries == 0 ? UnpackResult::NotReadable : UnpackResult::Damaged;
    if (++entries > limits.maxEntries) return UnpackResult::TooManyEntries;
    ChargeImportWork(kEntryWork);
    // The stored size is weighed before anything of the entry is made or read.
    const bool sized = archive_entry_size_is_set(e) != 0;
    const std::uint64_t declared = sized && archive_entry_size(e) > 0 ? static_cast<std::uint64_t>(archive_entry_size(e)) : 0;
    // The import budget first, so that a refusal says what ran out; then the room on the disk.
    ChargeImport(ImportCount::InflatedBytes, declared);
    if (declared > cap - total) return UnpackResult::TooLarge;

    std::vector<std::string> parts;
    if (archive_entry_filetype(e) == AE_IFREG && archive_entry_hardlink(e) == nullptr) {
      // A name that converts neither from code page 932 nor from UTF-8 cannot be given a file.
      if (const char* converted = archive_entry_pathname(e)) parts = SanitizedNameParts(converted);
      if (!parts.empty() && flatten) parts.erase(parts.begin(), parts.end() - 1);
      // A file deeper than the folder's removal walks would stay behind: it is passed over.
      if (parts.size() > folderDepth + 1) parts.clear();
    }
    Fd out;
    bool replaced = false;
    if (!parts.empty()) {
      int dir = -1;
      if (!chain.Open(parts, dir)) return UnpackResult::TooManyEntries;
      if (dir >= 0) {  // else a file already stands where a folder should be: passed over
        const char* name = parts.back().c_str();
        const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
        ChargeImportWork(kFileWork);
        out = Fd(::openat(dir, name, flags, 0600));
        if (out.get() < 0 && errno == EEXIST) {
          // A file of an equal name written before: the later entry replaces it, as an unpacking
          // that overwrites keeps the last. It is removed and made anew, never written through.
          struct stat existing;
          if (::fstatat(dir, name, &existing, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(existing.st_mode) &&
              ::unlinkat(dir, name, 0) == 0) {
            out = Fd(::openat(dir, name, flags, 0600));
            replaced = out.get() >= 0;
          } else {
            errno = EEXIST;  // a folder of that name: passed over
          }
        }
        if (out.get() < 0 && errno != EEXIST && errno != ELOOP && errno != EISDIR) return UnpackResult::WriteFailed;
      }
    }
    // Every byte the archive gives is inflated, whether it is written or passed over (in a solid
    // 7z archive an entry passed over is unpacked all the same to reach the next): all count,
    // against the cap and the import budget's inflated bytes (the stated size before anything of
    // the entry is read), and those passed over, which no archive needs many of, count against
    // their own smaller cap too. Bytes that a later entry of an equal name replaces count like any.
    const bool passedOver = out.get() < 0;
    if (passedOver && declared > limits.maxPassedOverBytes - std::min(passed, limits.maxPassedOverBytes)) return UnpackResult::TooLarge;
    std::uint64_t entryBytes = 0;
    for (;;) {
      const la_ssize_t n = archive_read_data(a.get(), buffer.data(), buffer.size());
      if (n == 0) break;
      if (n < 0) return UnpackResult::Damaged;
      ChargeImportWork(kByteWork * static_cast<std::uint64_t>(n));
      entryBytes += static_cast<std::uint64_t>(n);
      total += static_cast<std::uint64_t>(n);
      if (passedOver) passed += static_cast<std::uint64_t>(n);
      if (sized && entryBytes > declared) return UnpackResult::Damaged;  // more than it said it holds
      if (!sized) ChargeImport(ImportCount::InflatedBytes, static_cast<std::uint64_t>(n));
      if (total > cap || passed > limits.maxPassedOverBytes) return UnpackResult::TooLarge;
      if (out.get() >= 0 && !WriteAll(out.get(), buffer.data(), static_cast<std::size_t>(n))) return UnpackResult::WriteFailed;
    }
    if (written && out.get() >= 0 && !replaced) {
      std::string rel;
      for (const std::string& p : parts) rel += (rel.empty() ? "" : "/") + p;
      written->push_back(rel);
    }
  }
  return UnpackResult::Ok;
}
