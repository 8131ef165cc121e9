// "tvdtool obj FILE OUT.obj [--pose POSITION]": writes the model of a document as an OBJ file
// with the pattern positions as texture coordinates, or with --pose the model posed by the
// fold animation at POSITION (0 flat, 1 assembled) with its material library and images.

#include <charconv>
#include <cmath>
#include <cstring>
#include <iostream>

#include "output/ExporterAnimationOBJ.h"
#include "output/ExporterOBJ.h"
#include "platform/FileNames.h"
#include "platform/codepage.h"
#include "tools/tvdtool/ExportDocument.h"

namespace tvdtool {

int RunObj(int argc, char** argv) {
  bool posed = false;
  double position = 0;
  bool bad = argc != 2;
  if (argc == 4 && std::strcmp(argv[2], "--pose") == 0) {
    const char* text = argv[3];
    const char* end = text + std::strlen(text);
    const auto [stop, ec] = std::from_chars(text, end, position);
    posed = ec == std::errc() && stop == end && std::isfinite(position) && position >= 0 && position <= 1;
    bad = !posed;
  }
  if (bad) {
    std::cerr << "usage: tvdtool obj FILE OUT.obj [--pose POSITION]   (POSITION from 0 to 1)\n";
    return 2;
  }
  ExportDocument doc;
  if (!doc.Open("obj", argv[0], !posed)) return 1;
  const std::wstring out = FileNameToWide(argv[1]);
  const int result = posed ? ExportAnimationOBJ(out, doc.get(), position) : ExportOBJ(out, doc.get());
  if (result != 0) {
    std::cerr << "tvdtool obj: " << argv[1] << " could not be written\n";
    return 1;
  }
  std::cout << "written to " << argv[1];
  if (posed) std::cout << " with " << WideToUtf8(MtlFileName(out));
  std::cout << "\n";
  return 0;
}

}  // namespace tvdtool
