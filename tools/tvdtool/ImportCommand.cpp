#include "tools/tvdtool/ImportCommand.h"

#include <cstring>
#include <iostream>
#include <memory>
#include <new>
#include <vector>

#include "core/PMdoc.h"
#include "core/mesh/PMmodel.h"
#include "core/mesh/PMobject.h"
#include "core/pattern/TKsheet.h"
#include "core/unfold/CUnfolder.h"
#include "docformat/CSaverWorkInfoV4.h"
#include "importers/ReadModelFile.h"
#include "platform/FileNames.h"
#include "platform/UiServices.h"
#include "platform/codepage.h"

namespace tvdtool {

namespace {

std::string ImportJsonString(const std::wstring& text) {
  std::string out = "\"";
  for (unsigned char c : WideToUtf8(text)) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      static const char hex[] = "0123456789abcdef";
      out += "\\u00";
      out += hex[c >> 4];
      out += hex[c & 0xF];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// The messages shown while a file is read, passed on where they would have gone (standard error
// without windows) and kept: a loader that says why it refused the file in a message of its own
// leaves the result's message empty, and the JSON then carries those words.
class KeptMessages : public UiServices {
 public:
  KeptMessages() : forward_(Ui()), previous_(InstallUiServices(this)) {}
  ~KeptMessages() override { InstallUiServices(previous_); }
  KeptMessages(const KeptMessages&) = delete;
  KeptMessages& operator=(const KeptMessages&) = delete;

  // Every text shown, one to a line.
  std::wstring Joined() const {
    std::wstring all;
    for (const std::wstring& t : texts_) all += (all.empty() ? L"" : L"\n") + t;
    return all;
  }

  int MessageBox(const std::wstring& text, unsigned type) override {
    texts_.push_back(text);
    return forward_.MessageBox(text, type);
  }
  int MessageBoxWithCheckBox(const std::wstring& text, bool okCancel, bool& checked) override {
    texts_.push_back(text);
    return forward_.MessageBoxWithCheckBox(text, okCancel, checked);
  }
  std::unique_ptr<IProgressWindow> CreateProgress(const std::wstring& title, bool cancelDisabled) override {
    return forward_.CreateProgress(title, cancelDisabled);
  }
  std::wstring ChooseFile(const FileChooserRequest& request) override { return forward_.ChooseFile(request); }
  void Refresh(UiRefresh what) override { forward_.Refresh(what); }
  int ChooseOption(unsigned dialogId, const std::wstring& caption, const std::vector<std::wstring>& options, int initial) override {
    return forward_.ChooseOption(dialogId, caption, options, initial);
  }
  void BeginWaitCursor() override { forward_.BeginWaitCursor(); }
  void EndWaitCursor() override { forward_.EndWaitCursor(); }

 private:
  UiServices& forward_;
  UiServices* previous_;
  std::vector<std::wstring> texts_;
};

// The read document, installed while it is unfolded and written (flap widths, the flap display
// and the layout read the installed document), and the previous one put back after.
class Installed {
 public:
  explicit Installed(PMdoc* doc) : previous_(g_pmdoc) { g_pmdoc = doc; }
  ~Installed() { g_pmdoc = previous_; }
  Installed(const Installed&) = delete;
  Installed& operator=(const Installed&) = delete;

 private:
  PMdoc* previous_;
};

// Unfolds the read document and writes it to `target`: an empty text when written, else why not.
std::string UnfoldAndWrite(PMdoc& doc, const std::wstring& target) {
  Installed installed(&doc);
  try {
    if (!UnfoldDocument(doc) || !doc.sheet) return "the model could not be unfolded";
    std::string error;
    if (SaveWorkInfoV4(target, &doc, &error) != 0) return WideToUtf8(FileNameForDisplay(target)) + " was not written: " + error;
  } catch (const std::bad_alloc&) {
    return "out of memory while unfolding or writing";
  }
  return {};
}

}  // namespace

int RunImportCommand(int argc, char** argv, std::ostream& out) {
  if (argc == 1) return RunImport(FileNameToWide(argv[0]), out);
  if (argc == 3 && std::strcmp(argv[1], "--unfold") == 0)
    return RunImport(FileNameToWide(argv[0]), out, FileNameToWide(argv[2]));
  std::cerr << "usage: tvdtool import FILE [--unfold OUT.tvd]\n";
  return 2;
}

int RunImport(const std::wstring& path, std::ostream& out, const std::wstring& unfoldTo) {
  ModelReadResult r;
  std::wstring shown;
  {
    KeptMessages kept;
    r = ReadModelFile(path);
    shown = kept.Joined();
  }
  // A refusal the loader said itself is printed in its words.
  if (!r.doc && r.message.empty()) r.message = shown;
  // Written as it is made: the lists of a model of a million parts with long names are far
  // larger than the rest.
  out << "{\n";
  // Paths in their display form: a name that is not UTF-8 stays readable and the JSON valid.
  out << "  \"file\": " << ImportJsonString(FileNameForDisplay(path)) << ",\n";
  out << "  \"kind\": " << r.kind << ",\n";
  out << "  \"status\": " << r.status << ",\n";
  out << "  \"imported\": " << (r.doc ? "true" : "false");
  if (!r.doc) out << ",\n  \"message\": " << ImportJsonString(r.message);
  if (r.doc) {
    const PMmodel& m = *r.doc->model;
    std::size_t vertices = 0, faces = 0, edges = 0;
    for (const PMobject* o : m.objects) {
      vertices += o->vertices.size();
      faces += o->faces.size();
      edges += o->edges.size();
    }
    int textures = 0;
    for (const PMmaterial* mat : m.materials) textures += mat->HasSourceImage() ? 1 : 0;
    out << ",\n  \"objects\": " << m.objects.size();
    out << ",\n  \"vertices\": " << vertices;
    out << ",\n  \"faces\": " << faces;
    out << ",\n  \"edges\": " << edges;
    out << ",\n  \"materials\": " << m.materials.size();
    out << ",\n  \"textures\": " << textures;
    out << ",\n  \"objectList\": [";
    const char* separator = "";
    for (const PMobject* o : m.objects) {
      out << separator << "{\"name\": " << ImportJsonString(o->name) << ", \"vertices\": " << o->vertices.size()
          << ", \"faces\": " << o->faces.size() << "}";
      separator = ", ";
    }
    out << "]";
    out << ",\n  \"materialList\": [";
    separator = "";
    for (const PMmaterial* mat : m.materials) {
      out << separator << "{\"name\": " << ImportJsonString(mat->name) << ", \"texture\": " << (mat->HasSourceImage() ? "true" : "false")
          << ", \"texturePath\": " << ImportJsonString(FileNameForDisplay(mat->texturePath)) << "}";
      separator = ", ";
    }
    out << "]";
  }
  bool ok = r.doc != nullptr;
  if (r.doc && !unfoldTo.empty()) {
    const std::string failure = UnfoldAndWrite(*r.doc, unfoldTo);
    ok = failure.empty();
    out << ",\n  \"unfolded\": " << (ok ? "true" : "false");
    if (ok) {
      out << ",\n  \"parts\": " << r.doc->sheet->parts.size();
      out << ",\n  \"written\": " << ImportJsonString(FileNameForDisplay(unfoldTo));
    } else {
      out << ",\n  \"unfoldMessage\": " << ImportJsonString(Utf8ToWide(failure));
      std::cerr << "tvdtool import: " << failure << "\n";
    }
  }
  out << "\n}\n";
  return ok ? 0 : 1;
}

}  // namespace tvdtool
