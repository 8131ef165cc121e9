#include "core/ImportBudget.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

constexpr ImportBudgetSizes kSmall = {10, 40, 30, 2, 100, 1000, 64, 5};

TEST(ImportBudget, ChargesUpToEachSizeAndRefusesPastItTakingNothing) {
  const struct {
    ImportCount count;
    std::uint64_t size;
  } cases[] = {
      {ImportCount::Faces, 10},         {ImportCount::Corners, 40},       {ImportCount::Vertices, 30},
      {ImportCount::Objects, 2},        {ImportCount::TextBytes, 100},    {ImportCount::InflatedBytes, 1000},
      {ImportCount::TexturePixels, 64}, {ImportCount::Materials, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(ImportCountName(c.count));
    ImportBudget b(kSmall);
    EXPECT_EQ(b.size(c.count), c.size);
    b.Charge(c.count, c.size - 1);
    b.Charge(c.count, 1);  // exactly the size fits
    EXPECT_EQ(b.left(c.count), 0u);
    EXPECT_FALSE(b.exhausted());
    try {
      b.Charge(c.count, 1);
      ADD_FAILURE() << "charged past the size";
    } catch (const ImportBudgetExceeded& e) {
      EXPECT_EQ(e.count, c.count);
      EXPECT_EQ(e.size, c.size);
    }
    EXPECT_EQ(b.used(c.count), c.size);  // the refused charge took nothing
    ASSERT_TRUE(b.exhausted());
    EXPECT_EQ(*b.exhausted(), c.count);
  }
}

TEST(ImportBudget, ChargesThatWouldWrapRoundAreRefused) {
  ImportBudget b(kSmall);
  b.Charge(ImportCount::Faces, 5);
  EXPECT_FALSE(b.TryCharge(ImportCount::Faces, UINT64_MAX));
  EXPECT_FALSE(b.TryCharge(ImportCount::Faces, UINT64_MAX - 2));
  EXPECT_EQ(b.used(ImportCount::Faces), 5u);
}

TEST(ImportBudget, CountsAreIndependentAndTheFirstToRunOutIsNamed) {
  ImportBudget b(kSmall);
  b.Charge(ImportCount::Faces, 10);
  b.Charge(ImportCount::Corners, 40);
  EXPECT_FALSE(b.TryCharge(ImportCount::Objects, 3));
  EXPECT_FALSE(b.TryCharge(ImportCount::Faces, 1));
  EXPECT_EQ(*b.exhausted(), ImportCount::Objects);
  EXPECT_TRUE(b.TryCharge(ImportCount::Vertices, 30));
}

TEST(ImportBudget, ReleasedBytesCanBeChargedAgain) {
  ImportBudget b(kSmall);
  b.Charge(ImportCount::TextBytes, 80);
  b.Release(ImportCount::TextBytes, 50);
  b.Charge(ImportCount::TextBytes, 70);
  EXPECT_EQ(b.used(ImportCount::TextBytes), 100u);
  b.Release(ImportCount::TextBytes, 1000);  // never below 0
  EXPECT_EQ(b.used(ImportCount::TextBytes), 0u);
}

TEST(ImportBudget, FreeChargesReachTheBudgetInProgressOnly) {
  // Outside an import nothing is charged and nothing refused.
  EXPECT_EQ(CurrentImportBudget(), nullptr);
  ChargeImport(ImportCount::Faces, UINT64_MAX);
  EXPECT_TRUE(ApproveImportTexturePixels(UINT64_MAX));

  ImportBudget outer(kSmall), inner(kSmall);
  {
    ImportBudgetScope a(outer);
    ChargeImport(ImportCount::Faces, 3);
    {
      ImportBudgetScope b(inner);
      EXPECT_EQ(CurrentImportBudget(), &inner);
      ChargeImport(ImportCount::Faces, 4);
    }
    EXPECT_EQ(CurrentImportBudget(), &outer);
    EXPECT_THROW(ChargeImport(ImportCount::Faces, 8), ImportBudgetExceeded);
  }
  EXPECT_EQ(CurrentImportBudget(), nullptr);
  EXPECT_EQ(outer.used(ImportCount::Faces), 3u);
  EXPECT_EQ(inner.used(ImportCount::Faces), 4u);
}

TEST(ImportBudget, TexturePixelsAreApprovedUntilTheyRunOutAndTheRefusalIsRemembered) {
  ImportBudget b(kSmall);
  ImportBudgetScope scope(b);
  EXPECT_TRUE(ApproveImportTexturePixels(32));
  EXPECT_TRUE(ApproveImportTexturePixels(32));
  EXPECT_FALSE(ApproveImportTexturePixels(1));  // no throw: a decoder calls it
  EXPECT_EQ(b.used(ImportCount::TexturePixels), 64u);
  EXPECT_EQ(*b.exhausted(), ImportCount::TexturePixels);
}

TEST(ImportBudget, HeldBytesAreGivenBackWhenTheHolderGoes) {
  ImportBudget b(kSmall);
  ImportBudgetScope scope(b);
  {
    HeldImportBytes held(60);
    held.Hold(30);
    EXPECT_EQ(b.used(ImportCount::TextBytes), 90u);
    EXPECT_THROW(HeldImportBytes(20), ImportBudgetExceeded);
    EXPECT_EQ(b.used(ImportCount::TextBytes), 90u);
  }
  EXPECT_EQ(b.used(ImportCount::TextBytes), 0u);
}

TEST(ImportBudget, TheRoadsSizesAreThoseOfARealModel) {
  const ImportBudget b;
  EXPECT_EQ(b.size(ImportCount::Faces), 1'000'000u);
  EXPECT_EQ(b.size(ImportCount::Corners), 4'000'000u);
  EXPECT_EQ(b.size(ImportCount::Vertices), 3'000'000u);
  // A library of a hundred thousand colour swatches still reads.
  EXPECT_GE(b.size(ImportCount::Materials), 100'001u);
  // The largest pictures kept whole fit, two of them.
  EXPECT_GE(b.size(ImportCount::TexturePixels), 2u * 16384 * 8192);
}

TEST(ImportBudget, RefusalTextsNameTheCountAndItsSize) {
  const std::wstring line = ImportBudgetRefusalLine(ImportCount::Faces, 1'000'000);
  EXPECT_NE(line.find(L"面の数"), std::wstring::npos);
  EXPECT_NE(line.find(L"1,000,000"), std::wstring::npos);
  EXPECT_NE(line.find(L"大きすぎます"), std::wstring::npos);
  EXPECT_NE(ImportBudgetRefusalLine(ImportCount::InflatedBytes, 512).find(L"512 バイト"), std::wstring::npos);
  const std::string console = ImportBudgetConsoleText(ImportCount::Objects, 10'000);
  EXPECT_NE(console.find("objects"), std::string::npos);
  EXPECT_NE(console.find("10000"), std::string::npos);
  // Every count has its own words.
  for (int i = 0; i < kImportCountKinds; ++i) {
    for (int j = i + 1; j < kImportCountKinds; ++j) {
      EXPECT_NE(ImportBudgetRefusalLine(static_cast<ImportCount>(i), 1), ImportBudgetRefusalLine(static_cast<ImportCount>(j), 1));
      EXPECT_STRNE(ImportCountName(static_cast<ImportCount>(i)), ImportCountName(static_cast<ImportCount>(j)));
    }
  }
}

}  // namespace
