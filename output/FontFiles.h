#pragma once
// Finding the file behind a font face, in two ways: by matching the font's data against byte
// samples taken from every installed font file, and by looking the face up in the installed
// font list ("family style" to file, from fontconfig).

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

// One sample of a font file: 256 bytes at an offset inside it.
struct FontListItem {
  std::wstring path;
  std::int64_t offset = 0;
  std::array<unsigned char, 256> sample{};
};

// Samples by file size; several files of one size are all kept, in insertion order. Filled by
// ScanFontsFolder and AddFontSample, read by FindFontFile; nothing empties it.
extern std::multimap<std::int64_t, std::shared_ptr<FontListItem>> g_fontSamples;

// Adds one sample of the file at a random offset. Nothing for a file that is not a regular
// readable file, is smaller than a sample, or cannot be read whole at the offset.
void AddFontSample(const std::wstring& path);

// Samples every file of the installed font list.
void ScanFontsFolder();

// The whole data of the font file that stands in for `face` (the file the font resolver picks),
// at most 256 MiB. False when there is none or it cannot be read.
bool GetFontFileData(const std::wstring& face, std::vector<unsigned char>& data);

// The sampled file that holds the font of `face`: the first sample of a file of the data's size
// whose 256 bytes equal the data at its offset. Empty when nothing matches.
std::wstring FindFontFile(const std::wstring& face);

// One entry of the installed font list.
struct FontFileEntry {
  std::wstring name;                   // "family style" of the first family and style name
  std::vector<std::wstring> families;  // every family name of the font (localised ones too)
  std::wstring file;
};

// The installed fonts, sorted by name and then file, so the order is the same on every call.
std::vector<FontFileEntry> InstalledFontFiles();

// The file of the first entry (in list order) one of whose family names is `face` exactly, so
// "Arial" never finds "Arial Black". Empty for an empty face or when none matches.
std::wstring FindFontFileInList(const std::vector<FontFileEntry>& list, const std::wstring& face);

// FindFontFileInList over the installed font list.
std::wstring FindRegistryFontFile(const std::wstring& face);
