// Damaged documents in bulk: every truncation and single-byte changes of whole documents, and
// the fuzz target's seeds. Every accepted result must pass the mesh and pattern checkers; every
// refused one must leave the target document empty.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include "TvdTestDocuments.h"
#include "core/mesh/PMedge.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
#include "core/mesh/PMmodel.h"
#include "core/mesh/PMobject.h"
#include "core/mesh/PMvertex.h"
#include "core/mesh/WorkerThreads.h"
#include "core/pattern/TKedge.h"
#include "docformat/OpenTvdFile.h"
#include "core/pattern/TKsheet.h"
#include "support/DocBuilder.h"
#include "support/MeshChecker.h"
#include "support/PatternChecker.h"
#include "support/TvdByteBuilder.h"
#include "support/UiRecorder.h"

#define TV_FUZZ_NO_ENTRY
#include "fuzz/tvd_v4_reader.cpp"

using namespace tvdtest;

namespace {

struct Seed {
  std::string name;
  std::string bytes;
};

std::vector<Seed> GeneratedSeeds() {
  std::vector<Seed> seeds;
  {
    SavedGlobals keep;
    std::unique_ptr<PMdoc> rich = MakeRichDocument();
    seeds.push_back({"rich", EncodeV4(*rich)});
  }
  TvdFile tetra = MakeTetraFile();
  seeds.push_back({"tetra", EncodeTvd(tetra)});
  TvdFile mb = tetra;
  mb.minorVersion = 0;
  seeds.push_back({"tetra_multibyte", EncodeTvd(mb)});
  TvdFile noSheet = tetra;
  noSheet.sheet.reset();
  noSheet.minorVersion = 1;
  seeds.push_back({"tetra_no_sheet", EncodeTvd(noSheet)});
  TvdFile custom = tetra;
  custom.settings.paperId = 11;
  custom.key = 0;
  seeds.push_back({"tetra_custom_paper", EncodeTvd(custom)});
  return seeds;
}

// Reads `bytes`; checks what a read must leave behind whatever it returns.
::testing::AssertionResult ReadAndCheck(const std::string& bytes, int* resultOut = nullptr) {
  int result = -1;
  std::unique_ptr<PMdoc> doc = ReadV4(bytes, result);
  if (resultOut) *resultOut = result;
  if (result == 0) {
    auto mesh = tvtest::CheckModel(*doc->model);
    if (!mesh) return mesh;
    if (doc->sheet) {
      auto pattern = tvtest::CheckPattern(*doc->sheet);
      if (!pattern) return pattern;
    }
    return ::testing::AssertionSuccess();
  }
  if (result != 1 && result != 3) return ::testing::AssertionFailure() << "result " << result;
  if (!doc->model->objects.empty() || !doc->model->materials.empty() || doc->sheet)
    return ::testing::AssertionFailure() << "a refused read left content in the document";
  return ::testing::AssertionSuccess();
}

// What a read gives, in numbers that do not depend on where records lie in memory: the result,
// why it failed, and for a document read, each corner's vertex, edge, mirror-linked edge, shade
// and pattern edge, each edge's length and fold, each vertex's corner list.
std::string ReadSummary(const std::string& bytes) {
  std::unique_ptr<PMdoc> doc = tvtest::MakeDocument();
  int kind = 0;
  std::string failure;
  const int result =
      OpenTvdFromMemory(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), doc.get(), false, kind, &failure);
  std::ostringstream out;
  out << result << ' ' << failure << '\n';
  if (result != 0) return out.str();
  std::map<const void*, std::size_t> number;
  for (const PMobject* o : doc->model->objects) {
    for (const PMvertex* v : o->vertices) number.emplace(v, number.size());
    for (const PMedge* e : o->edges) number.emplace(e, number.size());
    for (const PMface* f : o->faces)
      for (const PMhalfedge* h : f->corners) number.emplace(h, number.size());
  }
  if (doc->sheet)
    for (const TKpart* part : doc->sheet->parts)
      for (const TKedge* e : part->edges) number.emplace(e, number.size());
  auto n = [&number](const void* p) -> long { return p ? static_cast<long>(number.at(p)) : -1; };
  out.precision(17);
  for (const PMobject* o : doc->model->objects) {
    for (const PMvertex* v : o->vertices) {
      out << 'v' << v->index;
      for (const PMhalfedge* h : v->corners) out << ' ' << n(h);
      out << '\n';
    }
    for (const PMedge* e : o->edges)
      out << 'e' << e->length << ' ' << e->angle << ' ' << e->mountain << ' ' << n(e->linked) << '\n';
    for (const PMface* f : o->faces)
      for (const PMhalfedge* h : f->corners)
        out << 'c' << n(h->vertex) << ' ' << n(h->edge) << ' ' << n(h->partner) << ' ' << n(h->tkedge) << ' '
            << h->shade[0] << ' ' << h->shade[2] << ' ' << h->pos2d.x << ' ' << h->pos2d.y << '\n';
  }
  return out.str();
}

class TvdSweep : public ::testing::Test {
 protected:
  SavedGlobals globals_;
  ScopedUiRecorder ui_;
};

}  // namespace

TEST_F(TvdSweep, EveryTruncationIsRefused) {
  for (const Seed& seed : GeneratedSeeds()) {
    SCOPED_TRACE(seed.name);
    int full = -1;
    ASSERT_TRUE(ReadAndCheck(seed.bytes, &full));
    ASSERT_EQ(full, 0);
    for (std::size_t length = 0; length < seed.bytes.size(); ++length) {
      int result = -1;
      ASSERT_TRUE(ReadAndCheck(seed.bytes.substr(0, length), &result)) << "length " << length;
      ASSERT_EQ(result, 1) << "length " << length;
    }
  }
  EXPECT_TRUE(ui_->messages().empty());
}

TEST_F(TvdSweep, SingleByteChangesNeverBreakTheDocument) {
  for (const Seed& seed : GeneratedSeeds()) {
    SCOPED_TRACE(seed.name);
    std::size_t accepted = 0, refused = 0;
    for (std::size_t i = 0; i < seed.bytes.size(); ++i) {
      const auto original = static_cast<unsigned char>(seed.bytes[i]);
      for (unsigned char value : {static_cast<unsigned char>(original ^ 0xFF), static_cast<unsigned char>(original + 1),
                                  static_cast<unsigned char>(0x00), static_cast<unsigned char>(0x80)}) {
        if (value == original) continue;
        std::string bytes = seed.bytes;
        bytes[i] = static_cast<char>(value);
        int result = -1;
        ASSERT_TRUE(ReadAndCheck(bytes, &result)) << "byte " << i << " set to " << int(value);
        (result == 0 ? accepted : refused)++;
      }
    }
    // Both outcomes occur: the sweep reaches fields that are checked and fields that are free.
    EXPECT_GT(accepted, 0u);
    EXPECT_GT(refused, 0u);
  }
}

TEST_F(TvdSweep, FuzzSeedsReplay) {
  // TV_FUZZ_SEED_DIR=<folder> writes the generated seeds there to start a fuzzing run.
  const char* seedDir = std::getenv("TV_FUZZ_SEED_DIR");
  for (const Seed& seed : GeneratedSeeds()) {
    if (seedDir) std::ofstream(std::filesystem::path(seedDir) / (seed.name + ".tvd"), std::ios::binary) << seed.bytes;
    EXPECT_EQ(TvdV4ReaderFuzzOne(reinterpret_cast<const std::uint8_t*>(seed.bytes.data()), seed.bytes.size()), 0)
        << seed.name;
  }
  // Inputs the fuzzer found worth keeping (crashes fixed since) live beside the target.
  const std::filesystem::path source = std::filesystem::path(__FILE__).parent_path().parent_path().parent_path();
  // TV_FUZZ_REPLAY_DIR=<folder> replays a fuzzing run's corpus instead.
  const char* replayDir = std::getenv("TV_FUZZ_REPLAY_DIR");
  const std::filesystem::path corpus =
      replayDir ? std::filesystem::path(replayDir) : source / "fuzz" / "corpus" / "tvd_v4_reader";
  if (std::filesystem::is_directory(corpus)) {
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
      std::ifstream in(entry.path(), std::ios::binary);
      std::string bytes((std::istreambuf_iterator<char>(in)), {});
      int result = -1;
      EXPECT_TRUE(ReadAndCheck(bytes, &result)) << entry.path();
      TvdV4ReaderFuzzOne(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    }
  }
}

// Damaged and whole documents read with the work after the read spread over several threads
// (ranges of a few records, so that even these small documents are cut up) give what one thread
// gives: the same result, refused for the same reason, the same document.
TEST_F(TvdSweep, ThreadsReadEveryChangeAsOneThreadDoes) {
  struct Restore {
    ~Restore() { SetWorkerThreadLimit(0); }
  } restore;
  for (const Seed& seed : GeneratedSeeds()) {
    SCOPED_TRACE(seed.name);
    std::vector<std::string> variants{seed.bytes};
    // Every few bytes only: each read on several threads starts its threads over and over, which
    // costs far more than the read of so small a document.
    for (std::size_t length = 0; length < seed.bytes.size(); length += 197) variants.push_back(seed.bytes.substr(0, length));
    for (std::size_t i = 0; i < seed.bytes.size(); i += 47) {
      std::string bytes = seed.bytes;
      bytes[i] = static_cast<char>(static_cast<unsigned char>(bytes[i]) ^ 0xFF);
      variants.push_back(std::move(bytes));
    }
    std::size_t read = 0;
    for (std::size_t k = 0; k < variants.size(); ++k) {
      SetWorkerThreadLimit(1);
      const std::string one = ReadSummary(variants[k]);
      SetWorkerThreadLimit(3, 1);
      const std::string several = ReadSummary(variants[k]);
      ASSERT_EQ(one, several) << "variant " << k;
      read += one.starts_with("0 ");
    }
    EXPECT_GT(read, 1u);
  }
}
