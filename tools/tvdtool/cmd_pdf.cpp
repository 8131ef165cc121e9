// "tvdtool pdf FILE OUT.pdf": writes the pattern of a document as a PDF file through the same
// exporter as the viewer's PDF command, with the settings at their defaults.

#include <iostream>

#include "output/ExporterPDF.h"
#include "output/PageList.h"
#include "platform/FileNames.h"
#include "platform/codepage.h"
#include "tools/tvdtool/ExportDocument.h"

namespace tvdtool {

int RunPdf(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: tvdtool pdf FILE OUT.pdf\n";
    return 2;
  }
  ExportDocument doc;
  if (!doc.Open("pdf", argv[0])) return 1;
  ExporterPDF exporter(FileNameToWide(argv[1]), doc.get());
  if (exporter.Write() != 0) {
    std::cerr << "tvdtool pdf: " << argv[1] << " could not be written: " << exporter.Error() << "\n";
    return 1;
  }
  std::cout << g_printPageCount << " page(s) written to " << argv[1] << "\n";
  return 0;
}

}  // namespace tvdtool
