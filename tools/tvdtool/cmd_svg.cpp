// "tvdtool svg FILE OUT.svg": writes the pattern of a document as an SVG file through the same
// exporter as the viewer's SVG command.

#include <iostream>

#include "output/ExporterSVG.h"
#include "platform/FileNames.h"
#include "platform/codepage.h"
#include "tools/tvdtool/ExportDocument.h"

namespace tvdtool {

int RunSvg(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: tvdtool svg FILE OUT.svg\n";
    return 2;
  }
  ExportDocument doc;
  if (!doc.Open("svg", argv[0])) return 1;
  if (ExportSVG(FileNameToWide(argv[1]), doc.get()) != 0) {
    std::cerr << "tvdtool svg: " << argv[1] << " could not be written\n";
    return 1;
  }
  std::cout << "written to " << argv[1] << "\n";
  return 0;
}

}  // namespace tvdtool
