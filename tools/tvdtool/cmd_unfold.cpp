// "tvdtool unfold IN.tvd OUT.tvd": unfolds the model of a document with its own settings
// (replacing any pattern it has) and writes the result as a sub-version 6 document, so that
// unfolding can be checked from the command line.

#include <iostream>

#include "core/PMdoc.h"
#include "core/pattern/TKelement.h"
#include "core/pattern/TKsheet.h"
#include "core/unfold/CUnfolder.h"
#include "docformat/CSaverWorkInfoV4.h"
#include "platform/FileNames.h"
#include "platform/codepage.h"
#include "tools/tvdtool/ExportDocument.h"

namespace tvdtool {

int RunUnfold(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: tvdtool unfold IN.tvd OUT.tvd\n";
    return 2;
  }
  ExportDocument doc;
  if (!doc.Open("unfold", argv[0], false)) return 1;
  PMdoc* d = doc.get();
  if (!d->model) {
    std::cerr << "tvdtool unfold: " << argv[0] << " has no model\n";
    return 1;
  }
  if (!UnfoldDocument(*d)) {
    std::cerr << "tvdtool unfold: the model could not be unfolded\n";
    return 1;
  }
  if (SaveWorkInfoV4(FileNameToWide(argv[1]), d) != 0) {
    std::cerr << "tvdtool unfold: " << argv[1] << " could not be written\n";
    return 1;
  }
  std::cout << d->sheet->parts.size() << " part(s) written to " << argv[1] << "\n";
  return 0;
}

}  // namespace tvdtool
