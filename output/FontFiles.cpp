/*
 * Identifies which installed file holds a font face by content rather than by name.
 * ScanFontsFolder (or AddFontSample) must run first: it stores one 256-byte sample per installed
 * file in g_fontSamples, keyed by file size. FindFontFile then reads the whole file the font
 * resolver picks for the face and compares it only against samples from files of exactly that
 * size. Separately, InstalledFontFiles lists fonts through fontconfig, and FindFontFileInList
 * looks a face up by exact family name.
 */
#include "output/FontFiles.h"

#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>
#include <set>

#include "platform/codepage.h"
#include "platform/gdi/FontResolver.h"

std::multimap<std::int64_t, std::shared_ptr<FontListItem>> g_fontSamples;

namespace {

// ReadAt fills FontListItem::sample with this many bytes, so it must equal that array's 256.
constexpr std::size_t kSampleSize = 256;
constexpr std::int64_t kMaxFontData = std::int64_t(256) << 20;

// A read-only descriptor of a regular file (never a FIFO or device, which could block).
class ReadOnlyFile {
 public:
  explicit ReadOnlyFile(const std::wstring& path) {
    // O_NONBLOCK stops open from hanging on a FIFO before fstat can reject it.
    fd_ = open(WideToUtf8(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat st;
    if (fd_ >= 0 && (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode))) {
      close(fd_);
      fd_ = -1;
    }
    if (fd_ >= 0) size_ = st.st_size;
  }
  ~ReadOnlyFile() {
    if (fd_ >= 0) close(fd_);
  }
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
  bool ok() const { return fd_ >= 0; }
  std::int64_t size() const { return size_; }
  // Exactly `count` bytes at `offset`; false on an error or a short read.
  bool ReadAt(unsigned char* buffer, std::size_t count, std::int64_t offset) const {
    std::size_t done = 0;
    while (done < count) {
      const ssize_t n = pread(fd_, buffer + done, count - done, offset + static_cast<std::int64_t>(done));
      // A signal interrupting pread is retried; a return of 0 means end of file, which counts as a
      // short read.
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      done += static_cast<std::size_t>(n);
    }
    return true;
  }

 private:
  int fd_ = -1;
  std::int64_t size_ = 0;
};

std::minstd_rand& Random() {
  // The fixed seed makes the sample offsets repeat from run to run when files are added in the
  // same order.
  static std::minstd_rand random(20261212);
  return random;
}

std::wstring FcString(FcPattern* p, const char* object, int n) {
  FcChar8* s = nullptr;
  if (FcPatternGetString(p, object, n, &s) != FcResultMatch || !s) return {};
  return Utf8ToWide(reinterpret_cast<const char*>(s));
}

}  // namespace

void AddFontSample(const std::wstring& path) {
  ReadOnlyFile file(path);
  if (!file.ok()) return;
  const std::int64_t size = file.size();
  // A file smaller than a sample has none; every offset below keeps the sample inside the file.
  if (size < static_cast<std::int64_t>(kSampleSize)) return;
  auto item = std::make_shared<FontListItem>();
  item->path = path;
  // Counts the possible start offsets. For a 1000-byte file, span is 745, so the offset falls in
  // 0..744 and offset + 256 stays at most 1000.
  const std::int64_t span = size - static_cast<std::int64_t>(kSampleSize) + 1;
  item->offset = static_cast<std::int64_t>(Random()() % static_cast<std::uint64_t>(span));
  if (!file.ReadAt(item->sample.data(), kSampleSize, item->offset)) return;
  g_fontSamples.emplace(size, std::move(item));
}

std::vector<FontFileEntry> InstalledFontFiles() {
  std::vector<FontFileEntry> out;
  FcPattern* pattern = FcPatternCreate();
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_STYLE, FC_FILE, nullptr);
  // An empty pattern makes fontconfig list every installed font.
  FcFontSet* set = (pattern && objects) ? FcFontList(nullptr, pattern, objects) : nullptr;
  if (set) {
    for (int i = 0; i < set->nfont; ++i) {
      FcPattern* font = set->fonts[i];
      FontFileEntry e;
      e.file = FcString(font, FC_FILE, 0);
      if (e.file.empty()) continue;
      // Family names are read by index until a lookup comes back empty.
      for (int n = 0;; ++n) {
        std::wstring family = FcString(font, FC_FAMILY, n);
        if (family.empty()) break;
        e.families.push_back(std::move(family));
      }
      if (e.families.empty()) continue;
      const std::wstring style = FcString(font, FC_STYLE, 0);
      // For example, family "DejaVu Sans" with style "Bold" gives the name "DejaVu Sans Bold".
      e.name = style.empty() ? e.families[0] : e.families[0] + L" " + style;
      out.push_back(std::move(e));
    }
    FcFontSetDestroy(set);
  }
  if (objects) FcObjectSetDestroy(objects);
  if (pattern) FcPatternDestroy(pattern);
  // The file acts as a tie-breaker between equal names, so the order is the same on every call.
  std::sort(out.begin(), out.end(), [](const FontFileEntry& a, const FontFileEntry& b) {
    return a.name != b.name ? a.name < b.name : a.file < b.file;
  });
  return out;
}

void ScanFontsFolder() {
  // The set removes duplicate paths, such as one file that holds several faces, so each file is
  // sampled once.
  std::set<std::wstring> files;
  for (const FontFileEntry& e : InstalledFontFiles()) files.insert(e.file);
  for (const std::wstring& f : files) AddFontSample(f);
}

bool GetFontFileData(const std::wstring& face, std::vector<unsigned char>& data) {
  const gdi::ResolvedFont font = gdi::ResolveFont(face);
  if (font.file.empty()) return false;
  ReadOnlyFile file(Utf8ToWide(font.file));
  if (!file.ok() || file.size() <= 0 || file.size() > kMaxFontData) return false;
  std::vector<unsigned char> bytes(static_cast<std::size_t>(file.size()));
  if (!file.ReadAt(bytes.data(), bytes.size(), 0)) return false;
  data = std::move(bytes);
  return true;
}

std::wstring FindFontFile(const std::wstring& face) {
  std::vector<unsigned char> data;
  if (!GetFontFileData(face, data)) return {};
  // Two files of different sizes cannot hold the same data, so only samples from files of this
  // size are compared.
  const auto [begin, end] = g_fontSamples.equal_range(static_cast<std::int64_t>(data.size()));
  for (auto it = begin; it != end; ++it) {
    const FontListItem& item = *it->second;
    // Skips any sample whose 256 bytes would not fit inside the data.
    if (item.offset < 0 || static_cast<std::uint64_t>(item.offset) + kSampleSize > data.size()) continue;
    if (std::memcmp(data.data() + item.offset, item.sample.data(), kSampleSize) == 0) return item.path;
  }
  return {};
}

std::wstring FindFontFileInList(const std::vector<FontFileEntry>& list, const std::wstring& face) {
  if (face.empty()) return {};
  for (const FontFileEntry& e : list)
    if (std::find(e.families.begin(), e.families.end(), face) != e.families.end()) return e.file;
  return {};
}

std::wstring FindRegistryFontFile(const std::wstring& face) {
  return FindFontFileInList(InstalledFontFiles(), face);
}
