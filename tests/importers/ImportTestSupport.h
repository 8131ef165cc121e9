#pragma once
// A temporary folder for model files and the loaders run on them, for the importer tests.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "ImportFixtures.h"
#include "core/PMdoc.h"
#include "core/mesh/PMmodel.h"
#include "importers/ModelLoader.h"
#include "importers/ReadModelFile.h"
#include "platform/FileNames.h"
#include "platform/TempFolder.h"
#include "platform/codepage.h"
#include "support/UiRecorder.h"

namespace imptest {

class ImportTest : public ::testing::Test {
 protected:
  std::filesystem::path Write(const std::string& name, const std::string& bytes) {
    const std::filesystem::path p = folder_.path() / name;
    WriteFile(p, bytes);
    return p;
  }
  // The path as the program holds it, its bytes kept (a name need not be UTF-8).
  static std::wstring W(const std::filesystem::path& p) { return FileNameToWide(p.string()); }

  // A new document as the import road makes it, filled by `loader` from the file.
  struct Raw {
    std::unique_ptr<PMdoc> doc;
    int status = -1;
    PMmodel& model() { return *doc->model; }
  };
  Raw RunLoader(ModelLoaderEntry loader, const std::filesystem::path& path) {
    Raw r;
    r.doc = std::make_unique<PMdoc>();
    r.doc->model = new PMmodel(r.doc.get());
    r.status = loader(W(path), r.doc.get());
    return r;
  }

  TempFolder folder_{"tv_import_test"};
  ScopedUiRecorder ui_;
};

}  // namespace imptest
