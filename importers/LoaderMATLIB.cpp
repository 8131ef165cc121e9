#include "importers/LoaderMATLIB.h"

#include <string_view>

#include "core/CMyFilePath.h"
#include "core/ImportBudget.h"
#include "core/mesh/PMmodel.h"
#include "importers/MeshAppend.h"
#include "importers/StringSeparator.h"
#include "importers/TextCursor.h"
#include "platform/FileNames.h"
#include "platform/codepage.h"

namespace {

// Reads "Ka"-style colour text: four numbers give red, green, blue, alpha; three give an opaque
// colour; fewer change nothing.
bool ScanColour(std::string_view text, float out[4]) {
  double v[4];
  const int n = CScanDoubles(text, v, 4);
  if (n < 3) return false;
  for (int i = 0; i < 3; ++i) out[i] = static_cast<float>(v[i]);
  out[3] = n == 4 ? static_cast<float>(v[3]) : 1.0f;
  return true;
}

// How many values each texture option takes (the -o, -s and -t vectors take one to three).
int OptionArguments(std::string_view option, bool& vector) {
  vector = false;
  static const std::pair<std::string_view, int> kOptions[] = {
      {"-blendu", 1}, {"-blendv", 1}, {"-cc", 1},      {"-clamp", 1}, {"-bm", 1},   {"-boost", 1},
      {"-texres", 1}, {"-imfchan", 1}, {"-type", 1},   {"-mm", 2},    {"-o", 3},    {"-s", 3},
      {"-t", 3},
  };
  for (const auto& [name, count] : kOptions) {
    if (option == name) {
      vector = count == 3;
      return count;
    }
  }
  return -1;
}

// The work of reading, in the steps of the import budget (about a nanosecond each), charged
// before it is done.
constexpr std::uint64_t kWordWork = 10;       // a word read and weighed
constexpr std::uint64_t kMaterialWork = 500;  // a material made
constexpr std::uint64_t kTextByteWork = 4;    // a byte of a name or texture line converted or scanned

bool IsNumber(std::string_view word) {
  double v;
  return CParseDouble(word, v) == word.size();
}

}  // namespace

std::string TextureNameAfterOptions(std::string_view text) {
  std::string_view rest = text;
  for (;;) {
    std::size_t i = 0;
    while (i < rest.size() && (rest[i] == ' ' || rest[i] == '\t')) ++i;
    if (i >= rest.size() || rest[i] != '-') break;
    std::size_t j = i;
    while (j < rest.size() && rest[j] != ' ' && rest[j] != '\t') ++j;
    bool vector = false;
    const int count = OptionArguments(rest.substr(i, j - i), vector);
    if (count < 0) break;  // not an option: a file name that starts with '-'
    std::string_view after = rest.substr(j);
    for (int k = 0; k < count; ++k) {
      std::size_t a = 0;
      while (a < after.size() && (after[a] == ' ' || after[a] == '\t')) ++a;
      std::size_t b = a;
      while (b < after.size() && after[b] != ' ' && after[b] != '\t') ++b;
      if (a == b) break;
      if (vector && k > 0 && !IsNumber(after.substr(a, b - a))) break;
      after = after.substr(b);
    }
    rest = after;
    if (rest.empty()) return {};
    // The separator before the name (or the next option) is skipped by the next round.
  }
  std::size_t i = 0;
  while (i < rest.size() && (rest[i] == ' ' || rest[i] == '\t')) ++i;
  return std::string(rest.substr(i));
}

int LoaderMATLIB::Load() {
  TextStream in;
  if (in.Open(path_) != ModelFileResult::Ok) return 1;
  return Read(in);
}

int LoaderMATLIB::LoadBytes(const char* data, std::size_t size) {
  TextStream in(data, size);
  return Read(in);
}

int LoaderMATLIB::Read(TextStream& in) {
  PMmaterial* current = nullptr;
  std::string_view word;
  std::uint64_t words = 0;
  while (in.NextWord(word)) {
    if ((++words & 4095) == 0) ChargeImportWork(4096 * kWordWork);
    if (word == "newmtl") {
      const std::string_view name = NameFromRest(in.RestOfLine());
      ChargeImportWork(kMaterialWork + kTextByteWork * name.size());
      PMmaterial* m = AppendMaterial(model_);
      m->name = Utf8OrAnsiToWide(name);
      current = m;
    } else if (word == "Ka" || word == "ka" || word == "Kd" || word == "kd" || word == "Ks" || word == "ks") {
      const std::string_view text = in.RestOfLine();
      float c[4];
      if (!current || !ScanColour(text, c)) continue;
      float* target = (word[1] == 'a') ? current->ambient : (word[1] == 'd') ? current->diffuse : current->specular;
      for (int i = 0; i < 4; ++i) target[i] = c[i];
      if (word[1] == 'd') {
        for (int i = 0; i < 3; ++i) current->baseColor[i] = c[i];
      }
    } else if (word == "Ns" || word == "ns") {
      std::string_view value;
      if (!in.NextWord(value)) return 1;
      if (current) current->shininess = static_cast<float>(CAtof(value) * 0.128);
    } else if (word == "map_Kd" || word == "map_kd") {
      const std::string_view rest = in.RestOfLine();
      if (!current) continue;
      ChargeImportWork(kTextByteWork * (rest.size() + path_.size()));
      const std::string name = TextureNameAfterOptions(NameFromRest(rest));
      // The picture's name as the bytes the library holds: the file bears those bytes.
      const std::wstring wide = FileNameToWide(name);
      current->texturePath = CMyFilePath::IsAbsolutePath(wide) ? wide : CMyFilePath::GetFolder(path_) + wide;
    } else {
      in.SkipLine();
    }
  }
  return 0;
}

int ImportMTL(const std::wstring& path, PMmodel* model) {
  LoaderMATLIB loader(path, model);
  return loader.Load();
}
