// tvdtool: the development command line for documents (not part of the product).
//
//   tvdtool info FILE    prints what FILE holds as JSON
//   tvdtool png FILE PAGE DPI OUT.png    renders one page of FILE into a PNG image
//   tvdtool pdf FILE OUT.pdf    writes the pattern of FILE as a PDF file
//   tvdtool dxf FILE OUT.dxf [--pages]    the pattern as DXF, or one cutter file per page
//   tvdtool eps FILE OUT.eps [--no-face-fill] [--no-flap-fill]    the pattern as EPS
//   tvdtool svg FILE OUT.svg    the pattern as SVG
//   tvdtool obj FILE OUT.obj [--pose POSITION]    the model as OBJ, or posed by the fold animation
//   tvdtool import FILE [--unfold OUT.tvd]    reads a foreign model file as the import does and
//                                             prints it as JSON; unfolded and written with --unfold

#include <clocale>
#include <cstring>
#include <iostream>

#include "platform/ConsoleLine.h"
#include "platform/FileNames.h"
#include "platform/HeapTuning.h"
#include "platform/codepage.h"
#include "tools/tvdtool/ImportCommand.h"
#include "tools/tvdtool/InfoCommand.h"

namespace tvdtool {
int RunPng(int argc, char** argv);  // tools/tvdtool/cmd_png.cpp
int RunPdf(int argc, char** argv);  // tools/tvdtool/cmd_pdf.cpp
int RunDxf(int argc, char** argv);  // tools/tvdtool/cmd_dxf.cpp
int RunEps(int argc, char** argv);  // tools/tvdtool/cmd_eps.cpp
int RunSvg(int argc, char** argv);  // tools/tvdtool/cmd_svg.cpp
int RunObj(int argc, char** argv);  // tools/tvdtool/cmd_obj.cpp
int RunUnfold(int argc, char** argv);  // tools/tvdtool/cmd_unfold.cpp
}

namespace {

int Usage() {
  std::cerr << "usage: tvdtool COMMAND ...\n"
               "  tvdtool info FILE    what FILE holds, as JSON\n"
               "  tvdtool import FILE [--unfold OUT.tvd]    a foreign model file read as the import does, as JSON;\n"
               "      with --unfold also unfolded and written as a sub-version 6 document\n"
               "  tvdtool png FILE PAGE DPI OUT.png    one page rendered into a PNG image\n"
               "  tvdtool pdf FILE OUT.pdf    the pattern as a PDF file\n"
               "  tvdtool dxf FILE OUT.dxf [--pages]    the pattern as DXF, or one cutter file per page\n"
               "  tvdtool eps FILE OUT.eps [--no-face-fill] [--no-flap-fill]    the pattern as EPS\n"
               "  tvdtool svg FILE OUT.svg    the pattern as SVG\n"
               "  tvdtool obj FILE OUT.obj [--pose POSITION]    the model as OBJ, or posed by the fold animation\n"
               "  tvdtool unfold IN.tvd OUT.tvd    the model unfolded anew, written as a sub-version 6 document\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // Before anything else: this may start the program again, with the same arguments. Large
  // blocks are not kept in the heap: the PDF's drawing threads free page-sized pictures into
  // heaps of their own, where kept they added a seventh to the peak of a million faces' export
  // and nothing to its speed.
  StartWithTunedHeap(argv, false);
  std::setlocale(LC_ALL, "C");
  // Standard output holds only what a command prints itself (JSON, a summary); the lines the
  // program writes for a developer's console go with the other messages to standard error.
  SetConsoleStream(stderr);
  if (argc < 2) return Usage();
  if (std::strcmp(argv[1], "info") == 0) {
    if (argc != 3) return Usage();
    return tvdtool::RunInfo(FileNameToWide(argv[2]), std::cout, std::cerr);
  }
  if (std::strcmp(argv[1], "import") == 0) {
    if (argc != 3 && argc != 5) return Usage();
    return tvdtool::RunImportCommand(argc - 2, argv + 2, std::cout);
  }
  if (std::strcmp(argv[1], "png") == 0) return tvdtool::RunPng(argc - 2, argv + 2);
  if (std::strcmp(argv[1], "pdf") == 0) return tvdtool::RunPdf(argc - 2, argv + 2);
  if (std::strcmp(argv[1], "dxf") == 0) return tvdtool::RunDxf(argc - 2, argv + 2);
  if (std::strcmp(argv[1], "eps") == 0) return tvdtool::RunEps(argc - 2, argv + 2);
  if (std::strcmp(argv[1], "svg") == 0) return tvdtool::RunSvg(argc - 2, argv + 2);
  if (std::strcmp(argv[1], "obj") == 0) return tvdtool::RunObj(argc - 2, argv + 2);
  if (std::strcmp(argv[1], "unfold") == 0) return tvdtool::RunUnfold(argc - 2, argv + 2);
  return Usage();
}
