// "tvdtool eps FILE OUT.eps [--no-face-fill] [--no-flap-fill]": writes the pattern of a document
// as an EPS file through the same exporter as the viewer's EPS command.

#include <cstring>
#include <iostream>

#include "core/PMdoc.h"
#include "output/ExporterEPS.h"
#include "platform/FileNames.h"
#include "platform/codepage.h"
#include "tools/tvdtool/ExportDocument.h"

namespace tvdtool {

int RunEps(int argc, char** argv) {
  bool noFace = false, noFlap = false, bad = argc < 2;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--no-face-fill") == 0) noFace = true;
    else if (std::strcmp(argv[i], "--no-flap-fill") == 0) noFlap = true;
    else bad = true;
  }
  if (bad) {
    std::cerr << "usage: tvdtool eps FILE OUT.eps [--no-face-fill] [--no-flap-fill]\n";
    return 2;
  }
  ExportDocument doc;
  if (!doc.Open("eps", argv[0])) return 1;
  const bool savedFace = g_epsNoFaceFill, savedFlap = g_epsNoFlapFill;
  g_epsNoFaceFill = noFace;
  g_epsNoFlapFill = noFlap;
  const int result = ExportEPS(FileNameToWide(argv[1]), doc.get()->sheet);
  g_epsNoFaceFill = savedFace;
  g_epsNoFlapFill = savedFlap;
  if (result != 0) {
    std::cerr << "tvdtool eps: " << argv[1] << " could not be written\n";
    return 1;
  }
  std::cout << "written to " << argv[1] << "\n";
  return 0;
}

}  // namespace tvdtool
