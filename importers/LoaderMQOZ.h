#pragma once
// Metasequoia archives (".mqoz"): a zip or 7z archive holding a ".mqo" document and its texture
// images. The archive is unpacked with its folders flattened into a private temporary folder,
// so a texture stored in a sub-folder is found by its bare name beside the model; the model is
// read there and the folder is deleted afterwards.

#include <string>
#include <vector>

class PMdoc;
class PMmodel;

class LoaderMQOZ {
 public:
  LoaderMQOZ(std::wstring path, PMdoc* doc) : path_(std::move(path)), doc_(doc) {}
  virtual ~LoaderMQOZ() = default;
  // 3 after its own message; otherwise the Metasequoia loader's status.
  int Load();

 private:
  std::wstring path_;
  PMdoc* doc_;
};

int ImportMQOZ(std::wstring path, PMdoc* doc);

// Which unpacked file is the model: the one named `preferred` (ignoring case), else the first,
// in sorted order, whose name ends with `extension` (ignoring case); empty when none.
std::string ChooseUnpackedModel(std::vector<std::string> names, const std::string& preferred, const std::string& extension);
