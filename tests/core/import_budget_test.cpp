#include "core/ImportBudget.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "platform/codepage.h"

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

// The largest real models are taken by the road's budget, charged as loaders charge them (an
// object's faces before their corners, vertices and the object), and what passes them is refused.
TEST(ImportBudget, TheRoadTakesWhatTheLargestRealModelsHold) {
  const struct {
    const char* what;
    std::uint64_t objects, facesEach, cornersEach, verticesEach;
  } models[] = {
      {"a million quads on shared vertices in one object", 1, 1'000'000, 4, 1},
      {"a million faces of eight corners, each its own vertex, in as many objects", 1'000'000, 1, 8, 8},
      {"a million triangles in 200,000 parts", 200'000, 5, 3, 3},
  };
  for (const auto& m : models) {
    SCOPED_TRACE(m.what);
    ImportBudget b;
    for (std::uint64_t o = 0; o < m.objects; ++o) {
      b.Charge(ImportCount::Faces, m.facesEach);
      b.Charge(ImportCount::Corners, m.facesEach * m.cornersEach);
      b.Charge(ImportCount::Vertices, m.facesEach * m.verticesEach);
      b.Charge(ImportCount::Objects, 1);
    }
    EXPECT_FALSE(b.exhausted());
    // A face more than the largest models have is not.
    EXPECT_FALSE(b.TryCharge(ImportCount::Faces, 1));
    EXPECT_EQ(*b.exhausted(), ImportCount::Faces);
  }
  // A library of a hundred thousand colour swatches reads; twice that and one more does not.
  ImportBudget b;
  EXPECT_TRUE(b.TryCharge(ImportCount::Materials, 100'000));
  EXPECT_FALSE(b.TryCharge(ImportCount::Materials, 100'001));
}

// The pictures an import keeps follow the machine's memory: 200 of 2048 x 2048 (839 M pixels,
// 2.5 GB kept) on a machine of 8 GB, not all of them on one of 4 GB, and on any machine at least
// two of the largest pictures kept whole (16384 x 8192). A refusal past the memory's bound says
// so.
TEST(ImportBudget, TexturePixelsFollowTheMachinesMemory) {
  const std::uint64_t gib = std::uint64_t{1} << 30;
  auto picturesTaken = [](std::uint64_t memory, std::uint64_t pixels, int pictures) {
    ImportBudgetSizes sizes = kImportBudgetSizes;
    sizes.memoryBytes = memory;
    ImportBudget b(sizes);
    int taken = 0;
    while (taken < pictures && b.TryCharge(ImportCount::TexturePixels, pixels)) ++taken;
    return taken;
  };
  EXPECT_EQ(picturesTaken(8 * gib, 2048 * 2048, 200), 200);
  const int onFour = picturesTaken(4 * gib, 2048 * 2048, 200);
  EXPECT_GT(onFour, 128);
  EXPECT_LT(onFour, 200);
  EXPECT_EQ(picturesTaken(gib / 2, 16384 * 8192, 3), 2);
  // This machine's memory, whatever it is, keeps those two.
  EXPECT_GE(picturesTaken(0, 16384 * 8192, 2), 2);

  ImportBudgetSizes sizes = kImportBudgetSizes;
  sizes.memoryBytes = 8 * gib;
  ImportBudget b(sizes);
  EXPECT_FALSE(b.TryCharge(ImportCount::TexturePixels, 4 * gib));
  const std::wstring line = b.RefusalLine(ImportCount::TexturePixels);
  EXPECT_NE(line.find(L"メモリ (8,589,934,592 バイト)"), std::wstring::npos) << WideToUtf8(line);
  EXPECT_NE(b.ConsoleText(ImportCount::TexturePixels).find("for 8589934592 bytes of memory"), std::string::npos);
  // Below its floor the bound is that of any machine, and said as such.
  sizes.memoryBytes = gib / 2;
  ImportBudget small(sizes);
  EXPECT_FALSE(small.TryCharge(ImportCount::TexturePixels, 4 * gib));
  EXPECT_EQ(small.RefusalLine(ImportCount::TexturePixels), ImportBudgetRefusalLine(ImportCount::TexturePixels, kImportBudgetSizes.texturePixels));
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

// The bytes inflated from an archive follow the size of the model files read: the floor plus so
// many per byte, never past the count's size; the bound is reached exactly and one past it is
// refused.
TEST(ImportBudget, TheInflatedBytesFollowTheFilesAndReachTheirBoundExactly) {
  const struct {
    std::uint64_t bytes;  // of the model files noted
    std::uint64_t bound;
  } cases[] = {
      {1, (std::uint64_t{16} << 20) + 128},
      {917'504, (std::uint64_t{16} << 20) + 128 * 917'504},
      {4'000'000, (std::uint64_t{16} << 20) + 512'000'000},
      {4'100'000, std::uint64_t{512} << 20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.bytes) + " bytes");
    ImportBudget b;
    b.NoteInputFile(1, 2, c.bytes);
    EXPECT_EQ(b.size(ImportCount::InflatedBytes), c.bound);
    EXPECT_EQ(b.LimitedByInput(ImportCount::InflatedBytes), c.bound < kImportBudgetSizes.inflatedBytes);
    b.Charge(ImportCount::InflatedBytes, c.bound);
    EXPECT_FALSE(b.TryCharge(ImportCount::InflatedBytes, 1));
    EXPECT_EQ(*b.exhausted(), ImportCount::InflatedBytes);
  }
}

// What a model is made of is bounded by the sizes of a real model alone: a small file that repeats
// what it holds (instancing a part) may make as much as a large one that lists it all, since no
// count tied to the file's size tells the one from an attack.
TEST(ImportBudget, FacesCornersVerticesAndObjectsHaveTheirSizesWhateverTheFiles) {
  for (ImportCount c : {ImportCount::Faces, ImportCount::Corners, ImportCount::Vertices, ImportCount::Objects}) {
    SCOPED_TRACE(ImportCountName(c));
    EXPECT_EQ(ImportInputScaleOf(c), nullptr);
    ImportBudget b;
    b.NoteInputFile(1, 2, 150'831);  // a COLLADA building of 200 instances of one part
    // (With as many faces held as a model may have, the faces do not bound the others either.)
    if (c != ImportCount::Faces) b.Charge(ImportCount::Faces, kImportBudgetSizes.faces);
    EXPECT_EQ(b.size(c), kImportBudgetSizes.Of(c));
    EXPECT_FALSE(b.LimitedByInput(c));
    b.Charge(c, kImportBudgetSizes.Of(c));
    EXPECT_FALSE(b.TryCharge(c, 1));
  }
}

TEST(ImportBudget, EachFileCountsOnceAndTheBoundsOnlyGrow) {
  ImportBudget b;
  const std::uint64_t floor = std::uint64_t{16} << 20;
  // Before any file is noted (a loader run outside the road) the sizes hold alone.
  EXPECT_EQ(b.size(ImportCount::InflatedBytes), std::uint64_t{512} << 20);
  b.NoteInputFile(1, 10, 100'000);
  b.Charge(ImportCount::InflatedBytes, floor + 12'800'000);
  b.NoteInputFile(1, 10, 100'000);  // the same file opened again
  EXPECT_EQ(b.inputBytes(), 100'000u);
  EXPECT_FALSE(b.TryCharge(ImportCount::InflatedBytes, 1));
  b.NoteInputFile(2, 10, 50'000);  // another file: a linked or unpacked model, a library
  EXPECT_EQ(b.inputBytes(), 150'000u);
  EXPECT_EQ(b.size(ImportCount::InflatedBytes), floor + 19'200'000);
  EXPECT_TRUE(b.TryCharge(ImportCount::InflatedBytes, 6'400'000));
  EXPECT_EQ(b.left(ImportCount::InflatedBytes), 0u);
}

TEST(ImportBudget, CountsOutsideTheFilesBoundAndABudgetNotFollowingThemKeepTheirSizes) {
  ImportBudget follows;
  follows.NoteInputFile(1, 1, 10);
  for (ImportCount c : {ImportCount::TexturePixels, ImportCount::Materials}) {
    EXPECT_EQ(ImportInputScaleOf(c), nullptr);
    EXPECT_FALSE(follows.LimitedByInput(c));
  }
  EXPECT_EQ(follows.size(ImportCount::Materials), kImportBudgetSizes.materials);
  ImportBudget fixed(kImportBudgetSizes, false);
  fixed.NoteInputFile(1, 1, 10);
  EXPECT_EQ(fixed.size(ImportCount::InflatedBytes), std::uint64_t{512} << 20);
  EXPECT_EQ(fixed.size(ImportCount::TextBytes), std::uint64_t{512} << 20);
  EXPECT_EQ(follows.size(ImportCount::InflatedBytes), (std::uint64_t{16} << 20) + 1280);
  // A smaller size of the count's own holds under the bound.
  ImportBudget small(kSmall);
  small.NoteInputFile(1, 1, 10);
  EXPECT_EQ(small.size(ImportCount::InflatedBytes), 1000u);
  EXPECT_FALSE(small.LimitedByInput(ImportCount::InflatedBytes));
}

TEST(ImportBudget, ARefusalForTheFilesSizeSaysSo) {
  const std::wstring line = ImportBudgetRefusalLine(ImportCount::InflatedBytes, 524'734, 124'734);
  EXPECT_NE(line.find(L"圧縮ファイルから展開するデータの量"), std::wstring::npos);
  EXPECT_NE(line.find(L"ファイルの大きさ (124,734 バイト)"), std::wstring::npos);
  EXPECT_NE(line.find(L"524,734"), std::wstring::npos);
  EXPECT_NE(line, ImportBudgetRefusalLine(ImportCount::InflatedBytes, 524'734));
  const std::string console = ImportBudgetConsoleText(ImportCount::InflatedBytes, 524'734, 124'734);
  EXPECT_NE(console.find("too large for its file"), std::string::npos);
  EXPECT_NE(console.find("524734 for 124734 bytes"), std::string::npos);
}

}  // namespace

namespace {

// The work allowance: a floor, and more for every byte read, face held, picture pixel approved
// and byte inflated; faces given back give their room back (a scratch face the model does not
// keep is worth nothing).
TEST(ImportBudget, TheWorkAllowanceGrowsWithWhatWasReadAndKept) {
  ImportBudgetSizes sizes = kImportBudgetSizes;
  sizes.work = 1'000;
  ImportBudget b(sizes);
  const ImportWorkAllowance& w = kImportWorkAllowance;
  EXPECT_EQ(b.size(ImportCount::Work), 1'000u);
  b.NoteInputFile(1, 1, 100);
  b.Charge(ImportCount::Faces, 5);
  b.Release(ImportCount::Faces, 2);
  b.Charge(ImportCount::TexturePixels, 7);
  b.Charge(ImportCount::InflatedBytes, 11);
  const std::uint64_t allowance = 1'000 + 100 * w.perInputByte + 3 * w.perFace + 7 * w.perTexturePixel + 11 * w.perInflatedByte;
  EXPECT_EQ(b.size(ImportCount::Work), allowance);

  ImportBudgetScope scope(b);
  ChargeImportWork(allowance - 1);
  EXPECT_TRUE(TryChargeImportWork(1));  // exactly the allowance fits
  EXPECT_FALSE(TryChargeImportWork(1));
  EXPECT_EQ(*b.exhausted(), ImportCount::Work);
  try {
    ChargeImportWork(1);
    ADD_FAILURE() << "worked past the allowance";
  } catch (const ImportBudgetExceeded& e) {
    EXPECT_EQ(e.count, ImportCount::Work);
    EXPECT_EQ(e.size, allowance);
  }
  // A face made later gives more room.
  b.Charge(ImportCount::Faces, 1);
  EXPECT_TRUE(TryChargeImportWork(w.perFace));
  // Faces given back take theirs away, but never what the work done has spent: that stays.
  b.Release(ImportCount::Faces, 4);
  EXPECT_EQ(b.size(ImportCount::Work), allowance + w.perFace);
  EXPECT_FALSE(TryChargeImportWork(1));
  // Room not spent goes with them.
  b.Charge(ImportCount::Faces, 10);
  EXPECT_TRUE(TryChargeImportWork(w.perFace));
  b.Release(ImportCount::Faces, 10);
  EXPECT_EQ(b.size(ImportCount::Work), allowance + 2 * w.perFace);
  EXPECT_FALSE(TryChargeImportWork(1));
}

// A scratch face read and given back pays for the work of reading it, and nothing more: faces a
// loader reads and throws away by the thousand cannot grow the work the rest of the file may do.
TEST(ImportBudget, ScratchFacesPayForTheirOwnWorkOnly) {
  ImportBudgetSizes sizes = kImportBudgetSizes;
  sizes.work = 1'000;
  ImportBudget b(sizes);
  ImportBudgetScope scope(b);
  const std::uint64_t perFace = kImportWorkAllowance.perFace;
  for (int i = 0; i < 1000; ++i) {
    b.Charge(ImportCount::Faces, 1);
    ChargeImportWork(perFace / 10);
    b.Release(ImportCount::Faces, 1);
  }
  EXPECT_EQ(b.used(ImportCount::Faces), 0u);
  EXPECT_EQ(b.size(ImportCount::Work), b.used(ImportCount::Work));
  EXPECT_FALSE(TryChargeImportWork(1));
}

// An object costs its work as it is charged: a hundred thousand of them fit the floor of the
// work, a million of one face each do not fit what their faces allow.
TEST(ImportBudget, ObjectsChargeTheirWork) {
  ImportBudget b;
  ImportBudgetScope scope(b);
  ChargeImportObjects(3);
  EXPECT_EQ(b.used(ImportCount::Objects), 3u);
  EXPECT_EQ(b.used(ImportCount::Work), 3 * kImportObjectWork);
  EXPECT_LE(100'000 * kImportObjectWork, kImportBudgetSizes.work);
  EXPECT_GT(1'000'000 * kImportObjectWork, kImportBudgetSizes.work + 1'000'000 * kImportWorkAllowance.perFace);
}

TEST(ImportBudget, WorkOutsideAnImportIsNotCharged) {
  EXPECT_EQ(CurrentImportBudget(), nullptr);
  EXPECT_TRUE(TryChargeImportWork(UINT64_MAX));
  EXPECT_NO_THROW(ChargeImportWork(UINT64_MAX));
}

}  // namespace

namespace {

// The corners may pass their floor only as far as the faces held allow: eight a face. The bound
// is reached exactly, the refusal says it is the faces' bound, and a budget that does not follow
// what it reads keeps the size alone.
TEST(ImportBudget, CornersFollowTheFacesHeld) {
  const ImportPerFace& k = kImportCornersPerFace;
  ImportBudget b;
  EXPECT_EQ(b.size(ImportCount::Corners), k.floor);
  EXPECT_TRUE(b.LimitedByFaces(ImportCount::Corners));
  b.Charge(ImportCount::Faces, 749);
  const std::uint64_t bound = k.floor + k.perFace * 749;
  EXPECT_EQ(b.size(ImportCount::Corners), bound);
  b.Charge(ImportCount::Corners, bound);
  EXPECT_FALSE(b.TryCharge(ImportCount::Corners, 1));
  EXPECT_EQ(*b.exhausted(), ImportCount::Corners);
  EXPECT_EQ(b.RefusalLine(ImportCount::Corners), ImportCornersRefusalLine(bound, 749));
  EXPECT_EQ(b.ConsoleText(ImportCount::Corners), ImportCornersConsoleText(bound, 749));
  const std::wstring line = ImportCornersRefusalLine(355'992, 749);
  EXPECT_NE(line.find(L"面の角の数"), std::wstring::npos);
  EXPECT_NE(line.find(L"面の数 (749)"), std::wstring::npos);
  EXPECT_NE(line.find(L"355,992"), std::wstring::npos);
  EXPECT_NE(ImportCornersConsoleText(355'992, 749).find("355992 for 749 faces"), std::string::npos);

  // Faces enough: the size of the count holds.
  ImportBudget many;
  many.Charge(ImportCount::Faces, 1'000'000);
  EXPECT_EQ(many.size(ImportCount::Corners), kImportBudgetSizes.corners);
  EXPECT_FALSE(many.LimitedByFaces(ImportCount::Corners));
  EXPECT_EQ(many.RefusalLine(ImportCount::Corners), ImportBudgetRefusalLine(ImportCount::Corners, kImportBudgetSizes.corners));

  ImportBudget fixed(kImportBudgetSizes, false);
  EXPECT_EQ(fixed.size(ImportCount::Corners), kImportBudgetSizes.corners);
  EXPECT_FALSE(fixed.LimitedByFaces(ImportCount::Corners));
  // A budget of other sizes follows its own floor and corners a face.
  ImportBudgetSizes small = kImportBudgetSizes;
  small.cornersPerFace = {1'000, 3};
  ImportBudget smaller(small);
  smaller.Charge(ImportCount::Faces, 10);
  EXPECT_EQ(smaller.size(ImportCount::Corners), 1'030u);
  // The other counts' refusals keep their words.
  EXPECT_EQ(b.RefusalLine(ImportCount::Faces), ImportBudgetRefusalLine(ImportCount::Faces, kImportBudgetSizes.faces));
}

// The vertices, objects and copied names follow the faces held as the corners do, each from a
// floor of its own: a model keeps as many of them as its faces allow, in any layout, up to the
// sizes a million faces reach. The refusal names the count and the faces it was bounded by.
TEST(ImportBudget, VerticesObjectsAndNamesFollowTheFacesHeld) {
  const struct {
    ImportCount count;
    ImportPerFace perFace;
    const wchar_t* words;
  } cases[] = {
      {ImportCount::Vertices, kImportVerticesPerFace, L"頂点の数"},
      {ImportCount::Objects, kImportObjectsPerFace, L"オブジェクトの数"},
      {ImportCount::NameBytes, kImportNameBytesPerFace, L"オブジェクト名"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(ImportCountName(c.count));
    ImportBudget b;
    EXPECT_EQ(b.size(c.count), c.perFace.floor);
    b.Charge(ImportCount::Faces, 600'000);
    const std::uint64_t bound = std::min(c.perFace.floor + c.perFace.perFace * 600'000, kImportBudgetSizes.Of(c.count));
    EXPECT_EQ(b.size(c.count), bound);
    b.Charge(c.count, bound);
    EXPECT_FALSE(b.TryCharge(c.count, 1));
    const std::wstring line = b.RefusalLine(c.count);
    EXPECT_EQ(line, b.LimitedByFaces(c.count) ? ImportPerFaceRefusalLine(c.count, bound, 600'000)
                                                : ImportBudgetRefusalLine(c.count, bound));
    EXPECT_NE(line.find(c.words), std::wstring::npos);
    // A million faces reach the count's size.
    ImportBudget million;
    million.Charge(ImportCount::Faces, 1'000'000);
    EXPECT_EQ(million.size(c.count), kImportBudgetSizes.Of(c.count));
  }
  // A polygon soup of 600,000 polygons of six corners on their own vertices fits.
  ImportBudget soup;
  soup.Charge(ImportCount::Faces, 600'000);
  EXPECT_TRUE(soup.TryCharge(ImportCount::Vertices, 3'600'000));
  EXPECT_TRUE(soup.TryCharge(ImportCount::Corners, 3'600'000));
  const std::wstring objects = ImportPerFaceRefusalLine(ImportCount::Objects, 10'001, 1);
  EXPECT_NE(objects.find(L"面の数 (1)"), std::wstring::npos);
  EXPECT_NE(objects.find(L"10,001"), std::wstring::npos);
  EXPECT_NE(ImportPerFaceConsoleText(ImportCount::Objects, 10'001, 1).find("objects pass the import budget of 10001 for 1 faces"),
            std::string::npos);
}

// The text held may pass its size by sixteen bytes for each byte of the model files read, and the
// refusal says it was the files' bound.
TEST(ImportBudget, TheTextHeldFollowsTheFiles) {
  ImportBudget b;
  EXPECT_EQ(b.size(ImportCount::TextBytes), kImportBudgetSizes.textBytes);
  EXPECT_FALSE(b.LimitedByInput(ImportCount::TextBytes));
  b.NoteInputFile(1, 2, 73'591'783);  // a KML collection of 100,000 placemarks
  const std::uint64_t bound = kImportBudgetSizes.textBytes + 16 * 73'591'783ull;
  EXPECT_EQ(b.size(ImportCount::TextBytes), bound);
  EXPECT_TRUE(b.LimitedByInput(ImportCount::TextBytes));
  b.Charge(ImportCount::TextBytes, bound);
  EXPECT_FALSE(b.TryCharge(ImportCount::TextBytes, 1));
  EXPECT_EQ(b.RefusalLine(ImportCount::TextBytes), ImportBudgetRefusalLine(ImportCount::TextBytes, bound, 73'591'783));
}

// What a loader did not make because the clean-up would remove it is tallied for the clean-up's
// report, outside any count.
TEST(ImportBudget, WhatWasNotMadeIsTallied) {
  ImportBudget b(kSmall);
  {
    ImportBudgetScope scope(b);
    NoteImportNotMade(3, 1);
    NoteImportNotMade(2, 0);
  }
  NoteImportNotMade(100, 100);  // outside an import: nothing
  EXPECT_EQ(b.facesNotMade(), 5u);
  EXPECT_EQ(b.objectsNotMade(), 1u);
  EXPECT_EQ(b.used(ImportCount::Faces), 0u);
}

}  // namespace
