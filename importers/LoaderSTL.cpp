#include "importers/LoaderSTL.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <unistd.h>
#include <vector>

#include "core/PMdoc.h"
#include "importers/MeshAppend.h"
#include "importers/ModelFileBuffer.h"
#include "importers/ModelLoader.h"
#include "importers/TextStream.h"
#include "platform/UiServices.h"

namespace {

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
  int fd = -1;
  std::uint64_t size = 0;
  if (OpenModelFile(path, fd, size) != ModelFileResult::Ok) return false;
  struct FdCloser {
    int fd;
    ~FdCloser() { ::close(fd); }
  } closer{fd};
  // Looked through block by block: a text file is read to its end without being held.
  std::vector<std::uint8_t> block(std::size_t{64} << 10);
  for (std::uint64_t left = size; left > 0;) {
    const ssize_t n = ::read(fd, block.data(), static_cast<std::size_t>(std::min<std::uint64_t>(left, block.size())));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    if (IsBinarySTL(block.data(), static_cast<std::size_t>(n))) return true;
    left -= static_cast<std::uint64_t>(n);
  }
  return false;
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
    // The triangles the file holds must all fit the import budget before the first is made;
    // each is then charged as it is made.
    // (The corners' bound follows the faces held: the faces are held while the corners are weighed.)
    const std::pair<ImportCount, std::uint64_t> whole[] = {
        {ImportCount::Faces, expected}, {ImportCount::Corners, 3 * expected}, {ImportCount::Vertices, 3 * expected}};
    for (const auto& [c, n] : whole) ChargeImport(c, n);
    for (const auto& [c, n] : whole) ReleaseImport(c, n);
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

namespace {

// Words separated by white space: every "vertex" starts a triangle of three corners.
int ReadSTLAscii(TextStream& in, PMmodel* model) {
  if (in.size() < 1) return kImportFailed;
  ImportProgress progress;
  PMobject* object = AppendObject(model);
  std::string_view w;
  while (in.NextWord(w)) {
    if (!progress.Update(in.pos(), in.size())) return kImportCancelled;
    if (!EqualsIgnoringCase(w.data(), w.size(), "vertex")) continue;
    PMvertex* v[3];
    for (int k = 0; k < 3; ++k) {
      double c[3];
      for (double& value : c) {
        if (!in.NextWord(w)) return kImportFailed;
        value = WordToDouble(w.data(), w.size());
      }
      v[k] = AppendVertex(object, c[0], c[1], c[2]);
      if (!in.NextWord(w)) return kImportFailed;  // the next "vertex" or "endloop"
    }
    AppendFace(object, {v[0], v[1], v[2]});
  }
  progress.Building();
  return kImportOk;
}

}  // namespace

int LoadSTLAscii(const std::uint8_t* data, std::size_t size, PMmodel* model) {
  TextStream in(reinterpret_cast<const char*>(data), size);
  return ReadSTLAscii(in, model);
}

int ImportSTLBinary(std::wstring path, PMdoc* doc) {
  std::vector<std::uint8_t> bytes;
  if (ReadWholeFile(path, bytes) != kImportOk) return kImportFailed;
  return LoadSTLBinary(bytes.data(), bytes.size(), doc->model);
}

int ImportSTLAscii(std::wstring path, PMdoc* doc) {
  TextStream in;
  if (in.Open(path) != ModelFileResult::Ok) return kImportFailed;
  return ReadSTLAscii(in, doc->model);
}

int ImportSTL(std::wstring path, PMdoc* doc) {
  const int choice = Ui().ChooseOption(338, L"STLファイルの読み込み", {L"バイナリー形式", L"ASCII形式", L"自動選択"}, 2);
  if (choice < 0) return kImportFailed;
  if (choice == 0) return ImportSTLBinary(path, doc);
  if (choice == 1) return ImportSTLAscii(path, doc);
  // Told apart by a pass over the file, then read again by the reader it calls for.
  return IsBinarySTL(path) ? ImportSTLBinary(path, doc) : ImportSTLAscii(path, doc);
}
