#pragma once
// A document read for the export sub-commands and installed as g_pmdoc while they run.

#include <memory>
#include <string>

class PMdoc;

namespace tvdtool {

class ExportDocument {
 public:
  ExportDocument();
  ~ExportDocument();
  ExportDocument(const ExportDocument&) = delete;
  ExportDocument& operator=(const ExportDocument&) = delete;

  // Reads `path` and prepares it as opening it in the viewer would for output: names, the
  // sheet's bounds, line types and edge numbers, the page grid. Installs it. On failure
  // prints why (prefixed with `command`) and returns false; a document without a pattern
  // is a failure only when `requireSheet` is set.
  bool Open(const char* command, const std::string& path, bool requireSheet = true);
  PMdoc* get() const { return doc_.get(); }

 private:
  std::unique_ptr<PMdoc> doc_;
  PMdoc* previous_ = nullptr;
  bool installed_ = false;
};

}  // namespace tvdtool
