#pragma once
// The files of the pattern bitmap exports: the image types offered by their save dialogs, the
// extension a typed name gets from the chosen type, the names of the per-page and tiled files,
// and the writing of a rendered bitmap in the format its file name asks for.

#include <string>
#include <vector>

namespace gdi {
class Bitmap;
}

// The save dialog's filter for the image formats described by `descriptions` ("BMP", "PNG",
// ...), in that order: for each one D + " " + `fileWord` + " (*.d)|*.d|" with d = D in lower
// case, then a closing "|". Nothing but the closing "|" for no formats.
std::wstring BuildImageSaveFilter(const std::vector<std::wstring>& descriptions, const std::wstring& fileWord);

// The extension (without dot, as written) of the first pattern of each choice of a
// "text|pattern|text|pattern||" filter; empty for a choice whose pattern names none ("*.*").
std::vector<std::wstring> FilterExtensions(const std::wstring& filter);

// `path` with "." + the extension of choice `index` of `filter` appended when its file name has
// no extension of its own (a name ending in a dot gets the extension after that dot). Unchanged
// when the name has an extension, the choice names none, or the index is out of range.
std::wstring AddFilterExtension(const std::wstring& path, const std::wstring& filter, int index);

// Folder + name without extension of `chosen` + `suffix` + its extension in lower case
// ("/a/Pat.PNG" with "_001" -> "/a/Pat_001.png").
std::wstring BitmapExportPath(const std::wstring& chosen, const std::wstring& suffix);
// "_%03d" of the 1-based page number.
std::wstring PageBitmapSuffix(int page);
// "_(%02d_%02d)" of column and row, both counted from 0.
std::wstring TileBitmapSuffix(int column, int row);

// Why a bitmap file was not written, as the number the failure message shows.
enum BitmapFileStatus : int {
  kBitmapFileOk = 0,
  kBitmapTooLarge = 3,      // the drawing layer refused a bitmap of that size
  kBitmapWriteFailed = 7,   // no encoder for the extension, or the file could not be written
};

// Writes the bitmap to `path` in the format its extension names (see SaveImageByExtension).
// The bitmap's pixels are turned into packed red-green-blue rows in place on the way, so it
// holds no picture afterwards; no second copy of a large image is made.
bool SaveBitmapByExtension(gdi::Bitmap& bitmap, const std::wstring& path);
