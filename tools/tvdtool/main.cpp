// tvdtool: the development command line for documents (not part of the product).
//
//   tvdtool info FILE    prints what FILE holds as JSON

#include <clocale>
#include <cstring>
#include <iostream>

#include "platform/codepage.h"
#include "tools/tvdtool/InfoCommand.h"

namespace {

int Usage() {
  std::cerr << "usage: tvdtool info FILE\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "C");
  if (argc < 2) return Usage();
  if (std::strcmp(argv[1], "info") == 0) {
    if (argc != 3) return Usage();
    return tvdtool::RunInfo(Utf8ToWide(argv[2]), std::cout);
  }
  return Usage();
}
