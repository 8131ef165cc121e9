/*
 * Keeps per-count limits for one import and charges them through a per-thread current budget.
 * ImportBudgetScope installs that budget, and the free functions reach it through t_budget; they
 * do nothing, or report success, when no scope is open. Most limits grow with the input: file
 * bytes noted once per file, faces already charged, or the machine's memory. The Work allowance
 * also grows with what the other counts have used. When a charge is refused, the first refused
 * count is recorded, and the refusal texts explain which bound was passed.
 */
#include "core/ImportBudget.h"

#include <unistd.h>

#include <algorithm>
#include <fstream>

namespace {

// Each thread sees only the budget of the scope it opened, so imports on other threads are charged
// to their own budgets.
thread_local ImportBudget* t_budget = nullptr;

// The number with its thousands grouped by commas.
std::string Grouped(std::uint64_t n) {
  // 1234567 gives "1,234,567": with seven digits, commas go before the digits at positions 1 and
  // 4, where (7 - i) % 3 is 0.
  std::string digits = std::to_string(n);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

std::wstring GroupedWide(std::uint64_t n) {
  std::wstring w;
  // Digits and commas are ASCII, so a plain cast widens each of them.
  for (char d : Grouped(n)) w += static_cast<wchar_t>(d);
  return w;
}

}  // namespace

std::uint64_t ImportBudgetSizes::Of(ImportCount c) const {
  switch (c) {
    case ImportCount::Faces: return faces;
    case ImportCount::Corners: return corners;
    case ImportCount::Vertices: return vertices;
    case ImportCount::Objects: return objects;
    case ImportCount::TextBytes: return textBytes;
    case ImportCount::InflatedBytes: return inflatedBytes;
    case ImportCount::TexturePixels: return texturePixels;
    case ImportCount::Materials: return materials;
    case ImportCount::Work: return work;
    case ImportCount::NameBytes: return nameBytes;
  }
  // This is reached only for a value outside the enum, which then has no limit beyond 0.
  return 0;
}

// Only these four counts have a bound that scales with the faces used.
const ImportPerFace* ImportBudgetSizes::PerFace(ImportCount c) const {
  switch (c) {
    case ImportCount::Corners: return &cornersPerFace;
    case ImportCount::Vertices: return &verticesPerFace;
    case ImportCount::Objects: return &objectsPerFace;
    case ImportCount::NameBytes: return &nameBytesPerFace;
    default: return nullptr;
  }
}

const ImportInputScale* ImportInputScaleOf(ImportCount c) {
  // Inflated archive data may reach 16 MiB plus 128 bytes per input byte. For 1,000,000 input
  // bytes that is 16,777,216 + 128,000,000 = 144,777,216 bytes, unless the absolute limit is
  // lower.
  static constexpr ImportInputScale kInflated{std::uint64_t{16} << 20, 128.0};
  return c == ImportCount::InflatedBytes ? &kInflated : nullptr;
}

void ImportBudget::NoteInputFile(std::uint64_t device, std::uint64_t inode, std::uint64_t bytes) {
  // A file seen again under the same device and inode, for example through a hard link or a second
  // read, adds no bytes.
  for (const auto& f : inputFiles_)
    if (f.first == device && f.second == inode) return;
  inputFiles_.emplace_back(device, inode);
  inputBytes_ = bytes > UINT64_MAX - inputBytes_ ? UINT64_MAX : inputBytes_ + bytes;
}

namespace {

std::uint64_t SaturatingAdd(std::uint64_t a, std::uint64_t b) { return b > UINT64_MAX - a ? UINT64_MAX : a + b; }

std::uint64_t SaturatingMul(std::uint64_t a, std::uint64_t b) { return a != 0 && b > UINT64_MAX / a ? UINT64_MAX : a * b; }

}  // namespace

std::uint64_t MachineMemoryBytes() {
  // Computed once per process, on the first call.
  static const std::uint64_t bytes = [] {
    const long pages = ::sysconf(_SC_PHYS_PAGES), pageSize = ::sysconf(_SC_PAGE_SIZE);
    std::uint64_t memory = pages > 0 && pageSize > 0 ? static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize) : 0;
    // A limit of the control group (a container, a session's slice) holds as well.
    std::ifstream limit("/sys/fs/cgroup/memory.max");
    std::uint64_t bound = 0;
    // A cgroup file holding "max" fails to parse as a number, so the machine's memory stays. A
    // lower limit of the group replaces it.
    if (limit >> bound && bound > 0 && (memory == 0 || bound < memory)) memory = bound;
    // (Without an answer, the memory of a small machine of today.)
    return memory ? memory : std::uint64_t{2} << 30;
  }();
  return bytes;
}

// A memoryBytes of 0 in the sizes means the machine's own memory is used.
std::uint64_t ImportBudget::memoryBytes() const { return sizes_.memoryBytes ? sizes_.memoryBytes : MachineMemoryBytes(); }

std::uint64_t ImportBudget::size(ImportCount c) const {
  // The allowance is the base work plus a share per input byte, per face, per texture pixel and
  // per inflated byte used so far, plus what Release has kept. Each addition saturates at
  // UINT64_MAX.
  if (c == ImportCount::Work) {
    const ImportWorkAllowance& w = kImportWorkAllowance;
    std::uint64_t allowance = sizes_.work;
    allowance = SaturatingAdd(allowance, SaturatingMul(w.perInputByte, inputBytes_));
    allowance = SaturatingAdd(allowance, SaturatingMul(w.perFace, used(ImportCount::Faces)));
    allowance = SaturatingAdd(allowance, SaturatingMul(w.perTexturePixel, used(ImportCount::TexturePixels)));
    allowance = SaturatingAdd(allowance, SaturatingMul(w.perInflatedByte, used(ImportCount::InflatedBytes)));
    return SaturatingAdd(allowance, workKept_);
  }
  const std::uint64_t absolute = sizes_.Of(c);
  if (c == ImportCount::TexturePixels) {
    // With a positive ratio, the limit is the larger of the absolute size and ratio x memory,
    // capped at 1e18. A NaN or zero ratio fails the test and leaves the absolute size.
    if (!followInput_ || !(sizes_.texturePixelsPerMemoryByte > 0)) return absolute;
    const double held = sizes_.texturePixelsPerMemoryByte * static_cast<double>(memoryBytes());
    return held > static_cast<double>(absolute) ? static_cast<std::uint64_t>(std::min(held, 1e18)) : absolute;
  }
  if (c == ImportCount::TextBytes) {
    if (!followInput_) return absolute;
    // Text may exceed the absolute size by a share per input byte; this bound is never lowered
    // below the absolute size.
    return SaturatingAdd(absolute, SaturatingMul(sizes_.textBytesPerInputByte, inputBytes_));
  }
  if (const ImportPerFace* k = sizes_.PerFace(c)) {
    if (!followInput_) return absolute;
    // The bound is min(absolute, floor + perFace x faces used), computed at the time of the check.
    // Faces charged first therefore raise this limit, and faces released lower it.
    const std::uint64_t bound = SaturatingAdd(k->floor, SaturatingMul(k->perFace, used(ImportCount::Faces)));
    return bound < absolute ? bound : absolute;
  }
  const ImportInputScale* scale = ImportInputScaleOf(c);
  // Only InflatedBytes has a scale, and before any input file is noted it keeps its absolute
  // limit.
  if (!followInput_ || !scale || inputBytes_ == 0) return absolute;
  const double more = scale->perByte * static_cast<double>(inputBytes_);
  // If the scaled part already reaches the absolute limit, or is NaN, the absolute limit holds.
  // The double is then never converted while it is out of range.
  if (!(more < static_cast<double>(absolute))) return absolute;
  const std::uint64_t bound = scale->floor + static_cast<std::uint64_t>(more);
  return bound < absolute ? bound : absolute;
}

bool ImportBudget::TryCharge(ImportCount c, std::uint64_t n) {
  std::uint64_t& used = used_[static_cast<int>(c)];
  const std::uint64_t limit = size(c);
  // used can exceed the limit after a bound has shrunk. Comparing n with limit - used avoids the
  // overflow that used + n could cause.
  if (used > limit || n > limit - used) {
    if (!exhausted_) exhausted_ = c;
    return false;
  }
  used += n;
  return true;
}

void ImportBudget::Charge(ImportCount c, std::uint64_t n) {
  // The exception carries the count and its limit at the moment of refusal.
  if (!TryCharge(c, n)) throw ImportBudgetExceeded{c, size(c)};
}

void ImportBudget::Release(ImportCount c, std::uint64_t n) {
  // Suppose the Work allowance is 1000 and 900 steps are spent, and releasing faces drops the
  // allowance to 700. Then spent = min(1000, 900) = 900, and workKept_ grows by 200, so the work
  // already done stays within the allowance.
  const std::uint64_t before = size(ImportCount::Work);
  std::uint64_t& used = used_[static_cast<int>(c)];
  // Releasing more than was charged clamps the count to 0 instead of wrapping.
  used = n < used ? used - n : 0;
  // What the count gave the allowance and work has spent stays given.
  const std::uint64_t after = size(ImportCount::Work);
  const std::uint64_t spent = std::min(before, this->used(ImportCount::Work));
  if (spent > after) workKept_ += spent - after;
}

void ImportBudget::GiveBackRemoved(std::uint64_t faces, std::uint64_t corners, std::uint64_t vertices, std::uint64_t objects) {
  // Each count goes through Release, so any work allowance these counts have given and work has
  // spent stays kept.
  Release(ImportCount::Faces, faces);
  Release(ImportCount::Corners, corners);
  Release(ImportCount::Vertices, vertices);
  Release(ImportCount::Objects, objects);
}

void ImportBudget::NoteNotMade(std::uint64_t faces, std::uint64_t objects) {
  // These sums saturate, and nothing in this file reads them.
  facesNotMade_ = SaturatingAdd(facesNotMade_, faces);
  objectsNotMade_ = SaturatingAdd(objectsNotMade_, objects);
}

ImportBudget* CurrentImportBudget() { return t_budget; }

// Scopes nest: each saves the previous budget and puts it back when it ends, so nested scopes must
// end in reverse order.
ImportBudgetScope::ImportBudgetScope(ImportBudget& budget) : previous_(t_budget) { t_budget = &budget; }

ImportBudgetScope::~ImportBudgetScope() { t_budget = previous_; }

void ChargeImport(ImportCount c, std::uint64_t n) {
  // Without a current budget this is a no-op, and the Try variants report success.
  if (t_budget) t_budget->Charge(c, n);
}

bool TryChargeImport(ImportCount c, std::uint64_t n) { return !t_budget || t_budget->TryCharge(c, n); }

void ChargeImportWork(std::uint64_t steps) {
  if (t_budget) t_budget->Charge(ImportCount::Work, steps);
}

bool TryChargeImportWork(std::uint64_t steps) { return !t_budget || t_budget->TryCharge(ImportCount::Work, steps); }

void ChargeImportObjects(std::uint64_t n) {
  ChargeImport(ImportCount::Objects, n);
  // Objects are charged first, so a refused object count throws before any work is charged.
  ChargeImportWork(SaturatingMul(n, kImportObjectWork));
}

void ReleaseImport(ImportCount c, std::uint64_t n) {
  if (t_budget) t_budget->Release(c, n);
}

void NoteImportInputFile(std::uint64_t device, std::uint64_t inode, std::uint64_t bytes) {
  if (t_budget) t_budget->NoteInputFile(device, inode, bytes);
}

void NoteImportNotMade(std::uint64_t faces, std::uint64_t objects) {
  if (t_budget) t_budget->NoteNotMade(faces, objects);
}

// A refusal yields false, not an exception, and records the count as exhausted.
bool ApproveImportTexturePixels(std::uint64_t pixels) { return TryChargeImport(ImportCount::TexturePixels, pixels); }

// The bytes go back to the budget they were charged to, which must still exist at this point.
HeldImportBytes::~HeldImportBytes() {
  if (budget_) budget_->Release(ImportCount::TextBytes, bytes_);
}

void HeldImportBytes::Hold(std::uint64_t bytes) {
  ImportBudget* budget = CurrentImportBudget();
  if (!budget) return;
  // Bytes held for a budget that is no longer in progress are not charged to another.
  if (budget_ && budget_ != budget) return;
  // If this charge throws, budget_ and bytes_ stay unchanged, so a refused hold is never released
  // later.
  budget->Charge(ImportCount::TextBytes, bytes);
  budget_ = budget;
  bytes_ += bytes;
}

// English names used in the console texts; an unknown value gives "?".
const char* ImportCountName(ImportCount c) {
  switch (c) {
    case ImportCount::Faces: return "faces";
    case ImportCount::Corners: return "face corners";
    case ImportCount::Vertices: return "vertices";
    case ImportCount::Objects: return "objects";
    case ImportCount::TextBytes: return "bytes of text held";
    case ImportCount::InflatedBytes: return "bytes inflated from the archive";
    case ImportCount::TexturePixels: return "texture pixels";
    case ImportCount::Materials: return "materials";
    case ImportCount::Work: return "steps of work";
    case ImportCount::NameBytes: return "bytes of object names";
  }
  return "?";
}

namespace {

// What the user reads a count as, and the unit of its numbers.
struct CountWords {
  const wchar_t* what = L"";
  const wchar_t* unit = L"";
};
// Plain counts have an empty unit, so their numbers show without one.
CountWords WordsOf(ImportCount c) {
  switch (c) {
    case ImportCount::Faces: return {L"面の数"};
    case ImportCount::Corners: return {L"面の角の数"};
    case ImportCount::Vertices: return {L"頂点の数"};
    case ImportCount::Objects: return {L"オブジェクトの数"};
    case ImportCount::TextBytes: return {L"読み込むテキストの量", L" バイト"};
    case ImportCount::InflatedBytes: return {L"圧縮ファイルから展開するデータの量", L" バイト"};
    case ImportCount::TexturePixels: return {L"テクスチャ画像の画素数", L" 画素"};
    case ImportCount::Materials: return {L"材質の数"};
    case ImportCount::Work: return {L"読み込みにかかる処理の量", L" ステップ"};
    case ImportCount::NameBytes: return {L"インスタンスに写すオブジェクト名の量", L" バイト"};
  }
  return {};
}

}  // namespace

// With input bytes, the refusal names the file size the limit was scaled to; without them, it
// names only the fixed limit.
std::wstring ImportBudgetRefusalLine(ImportCount c, std::uint64_t size, std::uint64_t inputBytes) {
  const auto [what, unit] = WordsOf(c);
  const auto wide = GroupedWide;
  if (inputBytes != 0)
    return std::wstring(L"モデルが大きすぎます: ") + what + L"がファイルの大きさ (" + wide(inputBytes) + L" バイト) に見合う上限 (" +
           wide(size) + unit + L") を超えています";
  return std::wstring(L"モデルが大きすぎます: ") + what + L"が読み込める上限 (" + wide(size) + unit + L") を超えています";
}

std::wstring ImportBudget::RefusalLine(ImportCount c) const {
  // A per-face bound is reported first, then a memory bound, then an input-scaled or fixed one.
  if (LimitedByFaces(c)) return ImportPerFaceRefusalLine(c, size(c), used(ImportCount::Faces));
  if (LimitedByMemory(c)) return ImportMemoryRefusalLine(c, size(c), memoryBytes());
  return ImportBudgetRefusalLine(c, size(c), LimitedByInput(c) ? inputBytes_ : 0);
}

std::string ImportBudget::ConsoleText(ImportCount c) const {
  if (LimitedByFaces(c)) return ImportPerFaceConsoleText(c, size(c), used(ImportCount::Faces));
  if (LimitedByMemory(c)) return ImportMemoryConsoleText(c, size(c), memoryBytes());
  return ImportBudgetConsoleText(c, size(c), LimitedByInput(c) ? inputBytes_ : 0);
}

std::wstring ImportPerFaceRefusalLine(ImportCount c, std::uint64_t size, std::uint64_t faces) {
  const auto [what, unit] = WordsOf(c);
  return std::wstring(L"モデルが大きすぎます: ") + what + L"が面の数 (" + GroupedWide(faces) + L") に見合う上限 (" + GroupedWide(size) +
         unit + L") を超えています";
}

std::string ImportPerFaceConsoleText(ImportCount c, std::uint64_t size, std::uint64_t faces) {
  // Corners is the default reason; the switch overrides it for the other three per-face counts.
  const char* why = "the model's faces have too many corners";
  switch (c) {
    case ImportCount::Vertices: why = "the model's faces have too many vertices"; break;
    case ImportCount::Objects: why = "the model has too many objects for its faces"; break;
    case ImportCount::NameBytes: why = "the model's instances copy too long names"; break;
    default: break;
  }
  // The console texts print plain numbers, while the wide lines group digits with commas.
  return std::string("import refused, ") + why + ": its " + ImportCountName(c) + " pass the import budget of " + std::to_string(size) +
         " for " + std::to_string(faces) + " faces";
}

std::wstring ImportMemoryRefusalLine(ImportCount c, std::uint64_t size, std::uint64_t memory) {
  const auto [what, unit] = WordsOf(c);
  return std::wstring(L"モデルが大きすぎます: ") + what + L"がこのコンピュータのメモリ (" + GroupedWide(memory) + L" バイト) に見合う上限 (" +
         GroupedWide(size) + unit + L") を超えています";
}

std::string ImportMemoryConsoleText(ImportCount c, std::uint64_t size, std::uint64_t memory) {
  return std::string("import refused, the model's pictures are too large for this machine's memory: its ") + ImportCountName(c) +
         " pass the import budget of " + std::to_string(size) + " for " + std::to_string(memory) + " bytes of memory";
}

// A shorthand for the per-face line about face corners.
std::wstring ImportCornersRefusalLine(std::uint64_t size, std::uint64_t faces) {
  return ImportPerFaceRefusalLine(ImportCount::Corners, size, faces);
}

std::string ImportCornersConsoleText(std::uint64_t size, std::uint64_t faces) {
  return ImportPerFaceConsoleText(ImportCount::Corners, size, faces);
}

std::string ImportBudgetConsoleText(ImportCount c, std::uint64_t size, std::uint64_t inputBytes) {
  // As with the wide line, the file size is named only when the limit followed the input.
  if (inputBytes != 0)
    return std::string("import refused, the model is too large for its file: its ") + ImportCountName(c) +
           " pass the import budget of " + std::to_string(size) + " for " + std::to_string(inputBytes) + " bytes of model files";
  return std::string("import refused, the model is too large: its ") + ImportCountName(c) + " pass the import budget of " +
         std::to_string(size);
}
