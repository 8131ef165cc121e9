// The reading half of importing: extension table, messages for each failure, clean-up by kind,
// the bounded whole-file reader and the texture path lookup that every loader shares.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <new>
#include <vector>

#include "ImportTestSupport.h"
#include "importers/TextImportSupport.h"
#include "core/mesh/PMedge.h"
#include "core/mesh/PMobject.h"
#include "importers/Loader6KS.h"
#include "importers/LoaderSTL.h"
#include "importers/ModelFileBuffer.h"
#include "importers/TexturePath.h"
#include "platform/StringTable.h"
#include "support/MeshChecker.h"

using namespace imptest;

namespace {

// The tests below rely on the base fixture's folder_, ui_, Write and W: input files are written
// into folder_, and the UI calls made during a read are checked afterwards through ui_.
class ReadModel : public ImportTest {};

// Each row holds three corners as x, y, z in turn. The triangles share the side from (1,0,0) to
// (0,1,0), which is why the success test expects 4 vertices and 3 + 3 - 1 = 5 edges after welding.
const std::vector<std::array<float, 9>> kTwoTriangles = {
    {0, 0, 0, 1, 0, 0, 0, 1, 0},
    {1, 0, 0, 1, 1, 0, 0, 1, 0},
};

TEST_F(ReadModel, ExtensionsPickTheirLoaderAndKindIgnoringCase) {
  struct Case {
    const char* name;
    ModelLoaderEntry loader;
    int kind;
  };
  // Upper and lower case give the same result, so "a.STL" and "a.stl" both map to ImportSTL. A
  // null loader in a case leaves the loader unchecked and tests only the kind.
  const Case cases[] = {
      {"a.stl", ImportSTL, kImportKindOther}, {"a.STL", ImportSTL, kImportKindOther},
      {"a.6ks", Import6KS, kImportKind6KS},   {"a.6KT", Import6KS, kImportKind6KS},
      {"a.Lwo", nullptr, kImportKindOther},   {"a.3DS", nullptr, kImportKindOther},
      {"a.kmz", nullptr, kImportKindKML},     {"a.mqoz", nullptr, kImportKindMQO},
  };
  for (const Case& c : cases) {
    const ImportFormat* f = FindImportFormat(Utf8ToWide(c.name));
    ASSERT_NE(f, nullptr) << c.name;
    EXPECT_EQ(f->kind, c.kind) << c.name;
    if (c.loader) {
      EXPECT_EQ(f->loader, c.loader) << c.name;
    }
  }
  // An unlisted extension and a bare name with no dot both give null. Callers must check for null
  // before reading kind or loader.
  EXPECT_EQ(FindImportFormat(L"a.tvd"), nullptr);
  EXPECT_EQ(FindImportFormat(L"stl"), nullptr);
  // Whether the wait cursor is shown is set per format, so kml shows it and obj does not.
  EXPECT_TRUE(FindImportFormat(L"a.kml")->waitCursor);
  EXPECT_FALSE(FindImportFormat(L"a.obj")->waitCursor);
}

TEST_F(ReadModel, FailuresCarryTheirMessageAndNoDocument) {
  // A missing file, an unknown extension and a damaged file each return a null doc with a
  // different string-table message for the caller to show.
  const auto missing = ReadModelFile(W(folder_.path() / "none.stl"));
  EXPECT_EQ(missing.doc, nullptr);
  EXPECT_EQ(missing.message, LoadResString(195));

  const auto unknown = ReadModelFile(W(Write("a.xyz", "solid")));
  EXPECT_EQ(unknown.doc, nullptr);
  EXPECT_EQ(unknown.message, LoadResString(189));

  // A damaged STL ends with kImportFailed and message 113, the same text that a cancel, an empty
  // result and a FIFO give below.
  const auto cut = ReadModelFile(W(Write("cut.stl", StlBinary(kTwoTriangles, 3))));
  EXPECT_EQ(cut.doc, nullptr);
  EXPECT_EQ(cut.status, kImportFailed);
  EXPECT_EQ(cut.message, LoadResString(113));

  // A loader that reported its own failure: nothing more is said.
  Sks old = SksWithShapes({});
  // With this formatCode the 6KS loader shows its own message and returns kImportReported.
  // ReadModelFile then leaves its message empty, so exactly one message reaches the UI.
  old.formatCode = -100;
  const auto refused = ReadModelFile(W(Write("old.6ks", Encode6ks(old))));
  EXPECT_EQ(refused.doc, nullptr);
  EXPECT_EQ(refused.status, kImportReported);
  EXPECT_TRUE(refused.message.empty());
  ASSERT_EQ(ui_->messages().size(), 1u);
  EXPECT_EQ(ui_->messages()[0].text, LoadResString(295));
}

// Loaders that end in every way a loader can, out of memory included.
int ThrowsOutOfMemory(std::wstring, PMdoc*) { throw std::bad_alloc(); }
// Asking reserve for one element more than max_size throws std::length_error, so the return is
// never reached. This checks that length errors end like bad_alloc, as kImportFailed with no
// message.
int ThrowsTooLong(std::wstring, PMdoc*) {
  std::vector<int> v;
  v.reserve(v.max_size() + std::size_t{1});
  return kImportOk;
}
// A loader that throws a std::wstring gets status -1, and the thrown text comes back as the
// message.
int ThrowsAMessage(std::wstring, PMdoc*) { throw std::wstring(L"its own message"); }
int Reports(std::wstring, PMdoc*) { return kImportReported; }

TEST_F(ReadModel, NothingALoaderThrowsEscapesTheRoad) {
  const struct {
    const char* why;
    ModelLoaderEntry loader;
    int status;
    std::wstring message;
  } cases[] = {
      {"out of memory", ThrowsOutOfMemory, kImportFailed, L""},
      {"a size past what a container holds", ThrowsTooLong, kImportFailed, L""},
      {"a message string", ThrowsAMessage, -1, L"its own message"},
      {"a status of its own", Reports, kImportReported, L""},
  };
  for (const auto& c : cases) {
    // Each case runs both with and without the wait cursor. The depth must be zero afterwards
    // either way, so the cursor is released on every exit, whether the loader returns or throws.
    for (bool waitCursor : {false, true}) {
      auto doc = tvtest::NewImportDoc();
      std::wstring message;
      int status = 0;
      EXPECT_NO_THROW(status = RunImportLoader(c.loader, L"m.obj", doc.get(), waitCursor, message)) << c.why;
      EXPECT_EQ(status, c.status) << c.why;
      EXPECT_EQ(message, c.message) << c.why;
      EXPECT_EQ(ui_->waitCursorDepth(), 0) << c.why;  // the wait cursor ends however the loader does
    }
  }
}

TEST_F(ReadModel, CancelGivesTheGenericMessage) {
  // Progress is cancelled after its first report, and option 0 is queued for the dialog that
  // follows. The cancelled read returns no document and the generic message.
  ui_->CancelProgressAfter(1);
  ui_->QueueOption(0);
  std::vector<std::array<float, 9>> many(300, kTwoTriangles[0]);
  const auto r = ReadModelFile(W(Write("many.stl", StlBinary(many))));
  EXPECT_EQ(r.doc, nullptr);
  EXPECT_EQ(r.message, LoadResString(113));
}

TEST_F(ReadModel, ModelWithoutFacesAfterCleanUpIsNotImported) {
  // Count 0 reads fine but leaves nothing for the clean-up to keep.
  for (const std::string& bytes : {StlBinary({})}) {
    ui_->Clear();
    const auto r = ReadModelFile(W(Write("empty.stl", bytes)));
    EXPECT_EQ(r.status, kImportOk);
    EXPECT_EQ(r.doc, nullptr);
    EXPECT_EQ(r.message, LoadResString(113));
  }
}

TEST_F(ReadModel, SuccessGivesACleanedUpModelWithThePath) {
  const auto path = Write("two.stl", StlBinary(kTwoTriangles));
  const auto r = ReadModelFile(W(path));
  ASSERT_NE(r.doc, nullptr);
  EXPECT_EQ(r.kind, kImportKindOther);
  // The source file is stored as importedModelPath, while path stays empty because the new
  // document has no file of its own.
  EXPECT_EQ(r.doc->importedModelPath, W(path));
  EXPECT_TRUE(r.doc->path.empty());
  ASSERT_EQ(r.doc->model->objects.size(), 1u);
  const PMobject* o = r.doc->model->objects[0];
  EXPECT_EQ(o->faces.size(), 2u);
  EXPECT_FALSE(o->name.empty());
  // The triangles' shared side is welded in the new model: four vertices, five edges.
  EXPECT_EQ(o->vertices.size(), 4u);
  EXPECT_EQ(o->edges.size(), 5u);
  EXPECT_TRUE(tvtest::CheckModel(*r.doc->model));
  // Exactly one option dialog, with id 338, is shown during the import.
  EXPECT_EQ(ui_->optionDialogs(), std::vector<unsigned>{338});
  // The clean-up shows the wait cursor (this loader shows none of its own) and ends it.
  EXPECT_EQ(ui_->waitCursorUses(), 1);
  EXPECT_EQ(ui_->waitCursorDepth(), 0);
  // No mirror pairing for this kind: the edges keep no partner.
  for (const PMedge* e : o->edges) EXPECT_EQ(e->linked, nullptr);
}

TEST_F(ReadModel, FifoNamedAsModelIsRefusedWithoutWaiting) {
  const auto fifo = folder_.path() / "pipe.stl";
  // Opening a FIFO for reading blocks until a writer appears, so this test would hang unless
  // non-regular files are rejected as NotRegular before any read.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::vector<std::uint8_t> bytes;
  EXPECT_EQ(ReadModelFileBytes(W(fifo), bytes), ModelFileResult::NotRegular);
  const auto r = ReadModelFile(W(fifo));
  EXPECT_EQ(r.doc, nullptr);
  EXPECT_EQ(r.message, LoadResString(113));
}

TEST_F(ReadModel, WholeFileReaderRefusesFoldersAndFilesAboveItsCap) {
  std::vector<std::uint8_t> bytes;
  EXPECT_EQ(ReadModelFileBytes(W(folder_.path()), bytes), ModelFileResult::NotRegular);
  EXPECT_EQ(ReadModelFileBytes(W(folder_.path() / "none"), bytes), ModelFileResult::NotFound);
  const auto p = Write("ten.bin", std::string(10, 'x'));
  // The third argument caps the size in bytes. Ten bytes with a cap of 9 give TooLarge and leave
  // the vector empty, while a cap of 10 passes, so a file exactly at the cap is accepted.
  EXPECT_EQ(ReadModelFileBytes(W(p), bytes, 9), ModelFileResult::TooLarge);
  EXPECT_TRUE(bytes.empty());
  EXPECT_EQ(ReadModelFileBytes(W(p), bytes, 10), ModelFileResult::Ok);
  EXPECT_EQ(bytes.size(), 10u);
}

TEST(ByteCursorTest, ReadsAreBoundedByTheLimitAndLeaveThePositionOnFailure) {
  // U16BE reads 0x1234 from positions 0 and 1. After Seek(0), the little-endian read gives 0x3412.
  // F32BE then reads 3F 80 00 00, which is 1.0f, leaving the position at 6.
  const std::uint8_t data[] = {0x12, 0x34, 0x3F, 0x80, 0x00, 0x00, 0xAA, 0xBB, 0, 1};
  ByteCursor in(data, sizeof data);
  EXPECT_EQ(in.U16BE(), 0x1234);
  in.Seek(0);
  EXPECT_EQ(in.U16LE(), 0x3412);
  EXPECT_FLOAT_EQ(in.F32BE(), 1.0f);
  {
    // With the limit at 7 and the position at 6, a two-byte read would cross the limit, so it
    // throws and the position stays 6. A single byte still fits and brings the cursor to the
    // limit.
    ScopedLimit limit(in, 7);
    EXPECT_THROW(in.U16LE(), import_exception);
    EXPECT_EQ(in.pos(), 6u);
    EXPECT_EQ(in.U8(), 0xAA);
    EXPECT_TRUE(in.AtLimit());
    // A wider limit inside cannot reach past the one around it.
    ScopedLimit wider(in, 100);
    EXPECT_EQ(in.limit(), 7u);
  }
  // Leaving the scope restores the full limit of 10. F64BE needs eight bytes from position 7 where
  // only three remain, so it throws and the position stays 7.
  EXPECT_EQ(in.limit(), sizeof data);
  EXPECT_THROW(in.F64BE(), import_exception);
  EXPECT_EQ(in.pos(), 7u);
  // ZeroTerminated returns 0xBB and also consumes the zero after it. The next U8 therefore reads 1
  // at position 9, and TryRead finds nothing left at the end.
  EXPECT_EQ(in.ZeroTerminated(), "\xBB");
  EXPECT_EQ(in.U8(), 1);
  std::uint8_t b;
  EXPECT_FALSE(in.TryRead(&b, 1));
}

TEST_F(ReadModel, TexturePathTriesTheModelFolderThenTheBareName) {
  std::filesystem::create_directories(folder_.path() / "sub");
  std::filesystem::create_directories(folder_.path() / "dir.tga");
  WriteTga4x4(folder_.path() / "t.tga");
  WriteTga4x4(folder_.path() / "sub" / "s.tga");
  const std::wstring model = W(folder_.path() / "m.lwo");
  const std::wstring base = W(folder_.path()) + L"/";
  struct Case {
    std::wstring stored;
    std::wstring expected;
  };
  // Backslashes are read as separators, and a stored relative path is tried under the model
  // folder. Otherwise only the last component is looked up beside the model. A missing file, a
  // folder or an empty name all give an empty string.
  const Case cases[] = {
      {L"t.tga", base + L"t.tga"},
      {L"sub/s.tga", base + L"sub/s.tga"},
      {L"sub\\s.tga", base + L"sub/s.tga"},          // Windows separators inside the model file
      {L"C:\\textures\\t.tga", base + L"t.tga"},     // absolute elsewhere: the bare name here
      {L"/nowhere/t.tga", base + L"t.tga"},
      {L"other/t.tga", base + L"t.tga"},
      {L"missing.tga", L""},
      {L"dir.tga", L""},                              // a folder is not a texture
      {L"", L""},
  };
  for (const Case& c : cases) EXPECT_EQ(ResolveTexturePath(model, c.stored), c.expected) << WideToUtf8(c.stored);
}

}  // namespace
