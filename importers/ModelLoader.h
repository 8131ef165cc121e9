#pragma once
// What every model loader promises the import road, and the small services they share.
//
// A loader entry takes the model file's path and a new document. The document owns an empty
// model whose default material already has the colour of display-colour entry 0, and holds the
// path as its imported model path. The loader fills only that model (objects, vertices, faces
// with their corners, materials, textures); it never touches the installed document, the
// views, a pattern or the settings. Corner rings, normals, degenerate faces, unused vertices
// and names are left to the clean-up that follows the loader.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/UiServices.h"

class PMdoc;

// Loader results.
enum ImportStatus : int {
  kImportOk = 0,         // success
  kImportFailed = 1,     // failure not yet reported: the import road shows its generic message
  kImportCancelled = 2,  // the user cancelled in the loader's progress window
  kImportReported = 3,   // failure already reported in the loader's own message
};

// A loader entry.
using ModelLoaderEntry = int (*)(std::wstring path, PMdoc* doc);

// The shared progress window of the loaders: title string 129 with a Cancel button, range 0 to
// 100, text string 131 while reading. The percentage is pushed, and Cancel polled, only when
// its whole number changes.
class ImportProgress {
 public:
  ImportProgress();
  ~ImportProgress();
  ImportProgress(const ImportProgress&) = delete;
  ImportProgress& operator=(const ImportProgress&) = delete;

  // Shows done x 100 / total (64-bit, total 0 counts as 0 %). False once the user cancelled.
  bool Update(std::uint64_t done, std::uint64_t total);
  // Same with a percentage the caller worked out.
  bool UpdatePercent(int percent);
  // Switches the text to string 133 (building the model).
  void Building();
  bool cancelled() const { return cancelled_; }

 private:
  std::unique_ptr<IProgressWindow> window_;
  int lastPercent_ = 0;
  bool cancelled_ = false;
};

// A name stored in a model file in the system ANSI code page (932), as text.
std::wstring AnsiName(const std::string& bytes);

// Text of a model file quoted in a message: whole up to `most` characters, else its beginning and
// its end around an ellipsis, so that what a file names cannot fill the screen (or megabytes of a
// message box).
std::wstring QuotedInMessage(const std::wstring& text, std::size_t most = 240);
