#pragma once
// Archives for the unpacking tests, written with libarchive's own writer.

#include <archive.h>
#include <archive_entry.h>
#include <locale.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tvtest {

struct ArchiveItem {
  ArchiveItem(std::string n, std::string d, std::string link = {}, bool raw = false)
      : name(std::move(n)), data(std::move(d)), linkTarget(std::move(link)), rawName(raw) {}
  // A file of `bytes` bytes of `fill`, made as it is written.
  static ArchiveItem Filled(std::string n, std::uint64_t bytes, char fill) {
    ArchiveItem item(std::move(n), {});
    item.filledBytes = bytes;
    item.fill = fill;
    return item;
  }
  std::string name;        // UTF-8, or raw bytes with rawName
  std::string data;
  std::string linkTarget;  // non-empty: a symbolic link entry
  bool rawName = false;    // the name's bytes are stored as they are (no UTF-8 flag)
  std::uint64_t filledBytes = 0;  // without data: this many bytes of `fill`
  char fill = 0;
};

// format: "zip" or "7zip" (one solid block); `compression` is a compression name of the writer
// (7z: "copy", "deflate", "lzma2", ...; zip: "store" or "deflate"), empty for its default. False
// when the writer refused.
inline bool WriteArchive(const std::filesystem::path& path, const std::string& format, const std::vector<ArchiveItem>& items,
                         const std::string& compression = {}) {
  // Names are taken in the thread's character set: UTF-8 for the time of the writing.
  locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  locale_t previous = utf8 ? uselocale(utf8) : LC_GLOBAL_LOCALE;
  archive* a = archive_write_new();
  if (format == "7zip") {
    archive_write_set_format_7zip(a);
    if (!compression.empty()) archive_write_set_format_option(a, "7zip", "compression", compression.c_str());
  } else {
    archive_write_set_format_zip(a);
    if (!compression.empty()) archive_write_set_format_option(a, "zip", "compression", compression.c_str());
  }
  bool ok = archive_write_open_filename(a, path.c_str()) == ARCHIVE_OK;
  for (const ArchiveItem& item : items) {
    if (!ok) break;
    archive_entry* e = archive_entry_new();
    if (item.rawName) {
      archive_entry_copy_pathname(e, item.name.c_str());
    } else {
      archive_entry_set_pathname_utf8(e, item.name.c_str());
    }
    if (!item.linkTarget.empty()) {
      archive_entry_set_filetype(e, AE_IFLNK);
      archive_entry_set_symlink(e, item.linkTarget.c_str());
      archive_entry_set_perm(e, 0777);
      archive_entry_set_size(e, 0);
    } else {
      archive_entry_set_filetype(e, AE_IFREG);
      archive_entry_set_perm(e, 0644);
      archive_entry_set_size(e, static_cast<la_int64_t>(item.data.empty() ? item.filledBytes : item.data.size()));
    }
    // A raw name is written in the C locale, where the writer stores it without the UTF-8 flag.
    if (item.rawName && utf8) uselocale(LC_GLOBAL_LOCALE == previous ? newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(nullptr)) : previous);
    ok = archive_write_header(a, e) >= ARCHIVE_WARN;
    if (item.rawName && utf8) {
      locale_t c = uselocale(utf8);
      if (c != previous && c != LC_GLOBAL_LOCALE) freelocale(c);
    }
    if (ok && !item.data.empty()) ok = archive_write_data(a, item.data.data(), item.data.size()) == static_cast<la_ssize_t>(item.data.size());
    if (ok && item.data.empty() && item.filledBytes > 0) {
      const std::string chunk(std::size_t{1} << 20, item.fill);
      for (std::uint64_t left = item.filledBytes; ok && left > 0;) {
        const std::size_t n = left < chunk.size() ? static_cast<std::size_t>(left) : chunk.size();
        ok = archive_write_data(a, chunk.data(), n) == static_cast<la_ssize_t>(n);
        left -= n;
      }
    }
    archive_entry_free(e);
  }
  ok = archive_write_close(a) == ARCHIVE_OK && ok;
  archive_write_free(a);
  if (utf8) {
    uselocale(previous);
    freelocale(utf8);
  }
  return ok;
}

// Rewrites the uncompressed size every record of a one-entry zip states (local header, data
// descriptor, central directory) to `size`: an entry that declares what it does not hold.
inline std::string WithDeclaredZipSize(std::string zip, std::uint32_t size) {
  auto put = [&](std::size_t at) {
    for (int i = 0; i < 4; ++i) zip[at + static_cast<std::size_t>(i)] = static_cast<char>((size >> (8 * i)) & 0xFF);
  };
  auto patch = [&](const char* signature, std::size_t offset, bool onlyIfSet) {
    const std::size_t at = zip.find(signature, 0, 4);
    if (at == std::string::npos || at + offset + 4 > zip.size()) return;
    if (onlyIfSet && zip.compare(at + offset, 4, std::string(4, '\0')) == 0) return;
    put(at + offset);
  };
  patch("PK\x03\x04", 22, true);
  patch("PK\x07\x08", 12, false);
  patch("PK\x01\x02", 24, false);
  return zip;
}

}  // namespace tvtest
