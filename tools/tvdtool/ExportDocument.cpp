#include "tools/tvdtool/ExportDocument.h"

#include <iostream>

#include "core/PMdoc.h"
#include "core/PostLoad.h"
#include "core/mesh/PMmodel.h"
#include "core/pattern/EdgeClassification.h"
#include "core/pattern/TKsheet.h"
#include "platform/FileNames.h"
#include "platform/codepage.h"
#include "tools/tvdtool/InfoCommand.h"

namespace tvdtool {

ExportDocument::ExportDocument() = default;

ExportDocument::~ExportDocument() {
  if (installed_) g_pmdoc = previous_;
}

bool ExportDocument::Open(const char* command, const std::string& path, bool requireSheet) {
  doc_ = std::make_unique<PMdoc>();
  doc_->model = new PMmodel(doc_.get());
  const OpenResult opened = OpenDocument(FileNameToWide(path), *doc_);
  if (opened.result != 0) {
    // A refusal has said why already (through the message it showed).
    std::cerr << ReadFailureLine(command, FileNameToWide(path), opened);
    return false;
  }
  if (!doc_->sheet && requireSheet) {
    std::cerr << "tvdtool " << command << ": " << path << " has no pattern\n";
    return false;
  }
  MakeNamesUnique(*doc_);
  previous_ = g_pmdoc;
  g_pmdoc = doc_.get();
  installed_ = true;
  // The edge classes read no place or flap outline: the parts are bounded once, with the page
  // grid, as the viewer does for a document it opens (a large pattern's corners and flaps are
  // walked once, not twice).
  if (doc_->sheet) ClassifyPatternEdges(doc_->sheet, doc_.get());
  doc_->UpdatePageCount(true);
  return true;
}

}  // namespace tvdtool
