#include "core/ImportBudget.h"

namespace {

thread_local ImportBudget* t_budget = nullptr;

// The number with its thousands grouped by commas.
std::string Grouped(std::uint64_t n) {
  std::string digits = std::to_string(n);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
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
  }
  return 0;
}

bool ImportBudget::TryCharge(ImportCount c, std::uint64_t n) {
  std::uint64_t& used = used_[static_cast<int>(c)];
  if (n > size(c) - used) {
    if (!exhausted_) exhausted_ = c;
    return false;
  }
  used += n;
  return true;
}

void ImportBudget::Charge(ImportCount c, std::uint64_t n) {
  if (!TryCharge(c, n)) throw ImportBudgetExceeded{c, size(c)};
}

void ImportBudget::Release(ImportCount c, std::uint64_t n) {
  std::uint64_t& used = used_[static_cast<int>(c)];
  used = n < used ? used - n : 0;
}

ImportBudget* CurrentImportBudget() { return t_budget; }

ImportBudgetScope::ImportBudgetScope(ImportBudget& budget) : previous_(t_budget) { t_budget = &budget; }

ImportBudgetScope::~ImportBudgetScope() { t_budget = previous_; }

void ChargeImport(ImportCount c, std::uint64_t n) {
  if (t_budget) t_budget->Charge(c, n);
}

bool TryChargeImport(ImportCount c, std::uint64_t n) { return !t_budget || t_budget->TryCharge(c, n); }

void ReleaseImport(ImportCount c, std::uint64_t n) {
  if (t_budget) t_budget->Release(c, n);
}

bool ApproveImportTexturePixels(std::uint64_t pixels) { return TryChargeImport(ImportCount::TexturePixels, pixels); }

HeldImportBytes::~HeldImportBytes() {
  if (budget_) budget_->Release(ImportCount::TextBytes, bytes_);
}

void HeldImportBytes::Hold(std::uint64_t bytes) {
  ImportBudget* budget = CurrentImportBudget();
  if (!budget) return;
  // Bytes held for a budget that is no longer in progress are not charged to another.
  if (budget_ && budget_ != budget) return;
  budget->Charge(ImportCount::TextBytes, bytes);
  budget_ = budget;
  bytes_ += bytes;
}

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
  }
  return "?";
}

std::wstring ImportBudgetRefusalLine(ImportCount c, std::uint64_t size) {
  const wchar_t* what = L"";
  const wchar_t* unit = L"";
  switch (c) {
    case ImportCount::Faces: what = L"面の数"; break;
    case ImportCount::Corners: what = L"面の角の数"; break;
    case ImportCount::Vertices: what = L"頂点の数"; break;
    case ImportCount::Objects: what = L"オブジェクトの数"; break;
    case ImportCount::TextBytes: what = L"読み込むテキストの量"; unit = L" バイト"; break;
    case ImportCount::InflatedBytes: what = L"圧縮ファイルから展開するデータの量"; unit = L" バイト"; break;
    case ImportCount::TexturePixels: what = L"テクスチャ画像の画素数"; unit = L" 画素"; break;
    case ImportCount::Materials: what = L"材質の数"; break;
  }
  std::wstring number;
  for (char d : Grouped(size)) number += static_cast<wchar_t>(d);
  return std::wstring(L"モデルが大きすぎます: ") + what + L"が読み込める上限 (" + number + unit + L") を超えています";
}

std::string ImportBudgetConsoleText(ImportCount c, std::uint64_t size) {
  return std::string("import refused, the model is too large: its ") + ImportCountName(c) + " pass the import budget of " +
         std::to_string(size);
}
