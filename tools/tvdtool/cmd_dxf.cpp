// "tvdtool dxf FILE OUT.dxf [--pages]": writes the pattern of a document as one DXF file of
// the whole page grid, or with --pages as the cutter's files, one per page ("OUT_001.dxf", ...),
// through the same exporter as the viewer's commands.

#include <cstring>
#include <iostream>

#include "output/ExporterDXF.h"
#include "output/PageList.h"
#include "platform/FileNames.h"
#include "platform/codepage.h"
#include "tools/tvdtool/ExportDocument.h"

namespace tvdtool {

int RunDxf(int argc, char** argv) {
  const bool pages = argc == 3 && std::strcmp(argv[2], "--pages") == 0;
  if (argc != 2 && !pages) {
    std::cerr << "usage: tvdtool dxf FILE OUT.dxf [--pages]\n";
    return 2;
  }
  ExportDocument doc;
  if (!doc.Open("dxf", argv[0])) return 1;
  const std::wstring out = FileNameToWide(argv[1]);
  if (!pages) {
    if (ExportDXF(out, doc.get()) != 0) {
      std::cerr << "tvdtool dxf: " << argv[1] << " could not be written\n";
      return 1;
    }
    std::cout << "written to " << argv[1] << "\n";
    return 0;
  }
  int failedPage = 0;
  if (ExportCutterDXF(out, doc.get(), &failedPage) != 0) {
    std::cerr << "tvdtool dxf: " << WideToUtf8(CutterPageFileName(out, failedPage))
              << " could not be written\n";
    return 1;
  }
  std::cout << g_printPageCount << " page file(s) written, the first "
            << WideToUtf8(CutterPageFileName(out, 1)) << "\n";
  return 0;
}

}  // namespace tvdtool
