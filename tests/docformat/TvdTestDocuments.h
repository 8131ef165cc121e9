#pragma once
// Documents and helpers shared by the document-format tests.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/PMdoc.h"

namespace tvdtest {

// The rich document: a cube in two parts with folds and flaps on its cut edges, an open strip
// in a third part whose boundary edges take flap modes 0 to 3, a hidden fold, a textured
// material, a Japanese text, pictures above and below, nested groups and settings that differ
// from every default. Parts are bounded the way a loaded document's are.
std::unique_ptr<PMdoc> MakeRichDocument();

// The process-wide values a read may set, saved and put back.
class SavedGlobals {
 public:
  SavedGlobals();
  ~SavedGlobals();

 private:
  int faceDisplayMode_;
  bool autoMergeFlaps_;
};

// Reads `bytes` into a new document: the loader's result in `result`.
std::unique_ptr<PMdoc> ReadV4(const std::string& bytes, int& result, bool append = false);
std::string EncodeV4(PMdoc& doc);
// The bytes the writer of `subVersion` (4, 5 or 6) lays out for `doc`; empty when it writes none.
std::string EncodeAs(PMdoc& doc, int subVersion);

}  // namespace tvdtest
