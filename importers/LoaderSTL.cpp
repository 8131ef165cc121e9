#include "importers/LoaderSTL.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <vector>

#include "core/PMdoc.h"
#include "importers/MeshAppend.h"
#include "importers/ModelFileBuffer.h"
#include "importers/ModelLoader.h"
#include "platform/UiServices.h"

namespace {

bool IsSpace(std::uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Words separated by white space, with the position reached.
class WordReader {
 public:
  WordReader(const std::uint8_t* data, std::size_t size) : p_(data), begin_(data), end_(data + size) {}
  bool Next(const char*& word, std::size_t& length) {
    while (p_ < end_ && IsSpace(*p_)) ++p_;
    if (p_ == end_) return false;
    const std::uint8_t* start = p_;
    while (p_ < end_ && !IsSpace(*p_)) ++p_;
    word = reinterpret_cast<const char*>(start);
    length = static_cast<std::size_t>(p_ - start);
    return true;
  }
  std::size_t pos() const { return static_cast<std::size_t>(p_ - begin_); }

 private:
  const std::uint8_t* p_;
  const std::uint8_t* begin_;
  const std::uint8_t* end_;
};

bool EqualsIgnoringCase(const char* word, std::size_t length, const char* keyword) {
  const std::size_t n = std::strlen(keyword);
  if (length != n) return false;
  for (std::size_t i = 0; i < n; ++i) {
    char c = word[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != keyword[i]) return false;
  }
  return true;
}

// The leading number of the word in the C locale; 0 when it does not start with one.
double WordToDouble(const char* word, std::size_t length) {
  const char* first = word;
  const char* last = word + length;
  if (first != last && *first == '+') ++first;
  double value = 0.0;
  const auto r = std::from_chars(first, last, value, std::chars_format::general);
  if (r.ec != std::errc()) return 0.0;
  return value;
}

int ReadWholeFile(const std::wstring& path, std::vector<std::uint8_t>& bytes) {
  return ReadModelFileBytes(path, bytes) == ModelFileResult::Ok && !bytes.empty() ? kImportOk : kImportFailed;
}

}  // namespace

bool IsBinarySTL(const std::uint8_t* data, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i)
    if (data[i] <= 8) return true;
  return false;
}

bool IsBinarySTL(const std::wstring& path) {
  std::vector<std::uint8_t> bytes;
  if (ReadModelFileBytes(path, bytes) != ModelFileResult::Ok) return false;
  return IsBinarySTL(bytes.data(), bytes.size());
}

int LoadSTLBinary(const std::uint8_t* data, std::size_t size, PMmodel* model) {
  if (size < 1) return kImportFailed;
  ImportProgress progress;
  PMobject* object = AppendObject(model);
  ByteCursor in(data, size);
  try {
    in.Skip(80);
    const std::uint32_t count = in.U32LE();
    // Room is made only for the records actually present: a damaged count must not allocate.
    const std::size_t present = (size - std::min<std::size_t>(size, 84)) / 50;
    const std::size_t expected = std::min<std::size_t>(count, present);
    object->vertices.reserve(3 * expected);
    object->faces.reserve(expected);
    for (std::uint32_t i = 0; i < count; ++i) {
      if (!progress.Update(i, count)) return kImportFailed;
      in.Skip(12);
      PMvertex* v[3];
      for (int k = 0; k < 3; ++k) {
        const float x = in.F32LE();
        const float y = in.F32LE();
        const float z = in.F32LE();
        v[k] = AppendVertex(object, x, y, z);
      }
      AppendFace(object, {v[0], v[1], v[2]});
      in.Skip(2);
    }
  } catch (const import_exception&) {
    return kImportFailed;
  }
  progress.Building();
  return kImportOk;
}

int LoadSTLAscii(const std::uint8_t* data, std::size_t size, PMmodel* model) {
  if (size < 1) return kImportFailed;
  ImportProgress progress;
  PMobject* object = AppendObject(model);
  WordReader words(data, size);
  const char* w = nullptr;
  std::size_t n = 0;
  while (words.Next(w, n)) {
    if (!progress.Update(words.pos(), size)) return kImportCancelled;
    if (!EqualsIgnoringCase(w, n, "vertex")) continue;
    PMvertex* v[3];
    for (int k = 0; k < 3; ++k) {
      double c[3];
      for (double& value : c) {
        if (!words.Next(w, n)) return kImportFailed;
        value = WordToDouble(w, n);
      }
      v[k] = AppendVertex(object, c[0], c[1], c[2]);
      if (!words.Next(w, n)) return kImportFailed;  // the next "vertex" or "endloop"
    }
    AppendFace(object, {v[0], v[1], v[2]});
  }
  progress.Building();
  return kImportOk;
}

int ImportSTLBinary(std::wstring path, PMdoc* doc) {
  std::vector<std::uint8_t> bytes;
  if (ReadWholeFile(path, bytes) != kImportOk) return kImportFailed;
  return LoadSTLBinary(bytes.data(), bytes.size(), doc->model);
}

int ImportSTLAscii(std::wstring path, PMdoc* doc) {
  std::vector<std::uint8_t> bytes;
  if (ReadWholeFile(path, bytes) != kImportOk) return kImportFailed;
  return LoadSTLAscii(bytes.data(), bytes.size(), doc->model);
}

int ImportSTL(std::wstring path, PMdoc* doc) {
  const int choice = Ui().ChooseOption(338, L"STLファイルの読み込み", {L"バイナリー形式", L"ASCII形式", L"自動選択"}, 2);
  if (choice < 0) return kImportFailed;
  if (choice == 0) return ImportSTLBinary(path, doc);
  if (choice == 1) return ImportSTLAscii(path, doc);
  std::vector<std::uint8_t> bytes;
  if (ReadWholeFile(path, bytes) != kImportOk) return kImportFailed;
  if (IsBinarySTL(bytes.data(), bytes.size())) return LoadSTLBinary(bytes.data(), bytes.size(), doc->model);
  return LoadSTLAscii(bytes.data(), bytes.size(), doc->model);
}
