// COLLADA documents that stay inside the counts of the import budget and used to cost far more
// than their size: lookups that walked every sibling or every material, materials made without
// being charged, graphs of nodes whose counting or visiting made nothing. Each is read as it
// always was (the same faces and materials), or refused naming what ran out. The sizes here
// finish in seconds under the sanitizers; bench/import_hostile.cpp reads the large ones.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "HostileDaeFixtures.h"
#include "ImportTestSupport.h"
#include "core/ImportBudget.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMobject.h"
#include "core/material/PMmaterial.h"
#include "importers/LoaderDAE.h"
#include "importers/TextImportSupport.h"
#include "platform/StringTable.h"

using namespace imptest;

namespace {

struct Read {
  bool built = false;
  std::wstring message;
  std::unique_ptr<PMdoc> doc;
  std::uint64_t bytes = 0;  // of the file
  int Faces() const { return doc ? doc->model->CountFaces(false) : 0; }
};

struct DaeCase {
  const char* why;
  std::function<std::string()> bytes;
  std::uint64_t work = kImportBudgetSizes.work;  // the floor of the work allowance
  // Empty when the outcome is right.
  std::function<std::string(const Read&)> check;
};

// Read, with the faces given.
std::function<std::string(const Read&)> Built(int faces) {
  return [faces](const Read& r) -> std::string {
    if (!r.built) return "refused: " + WideToUtf8(r.message);
    return r.Faces() == faces ? "" : std::to_string(r.Faces()) + " faces";
  };
}

// Refused naming `count`, whose size was `size` (computed from what was read).
std::function<std::string(const Read&)> RefusedNaming(ImportCount count, std::function<std::uint64_t(const Read&)> size) {
  return [count, size](const Read& r) -> std::string {
    if (r.built) return "built";
    const std::wstring want = ImportRefusalMessage(count, size(r));
    return r.message == want ? "" : "refused with: " + WideToUtf8(r.message) + "\nnot: " + WideToUtf8(want);
  };
}

// The work allowance of a budget whose floor is `floor`, for the file read and `faces` faces held.
std::function<std::uint64_t(const Read&)> Allowance(std::uint64_t floor, std::uint64_t faces) {
  return [floor, faces](const Read& r) {
    return floor + kImportWorkAllowance.perInputByte * r.bytes + kImportWorkAllowance.perFace * faces;
  };
}

class HostileDae : public ImportTest {
 protected:
  // The loader as the import road runs it (its budget opened, the file noted), with the work
  // floor given; the clean-up after it would take most of the time under the sanitizers and
  // says nothing of the loader.
  Read Load(const DaeCase& c, const std::string& name) {
    const std::string bytes = c.bytes();
    const auto path = Write(name, bytes);
    ImportBudgetSizes sizes = kImportBudgetSizes;
    sizes.work = c.work;
    ImportBudget budget(sizes);
    ImportBudgetScope scope(budget);
    Read r;
    r.bytes = bytes.size();
    r.doc = tvtest::NewImportDoc();
    r.built = RunImportLoader(FindImportFormat(W(path))->loader, W(path), r.doc.get(), false, r.message) == kImportOk;
    return r;
  }
};

TEST_F(HostileDae, EachClassIsReadAsItWasOrRefusedNamingWhatRanOut) {
  const DaeCase cases[] = {
      {"20,000 triangles elements naming a missing source: each finds its positions by id",
       [] { return tvtest::DaeTrianglesNamingAMissingSource(20000); }, kImportBudgetSizes.work,
       // Their vertex numbers count from the start of the geometry: the first element's triangle.
       Built(20001)},
      {"20,000 empty primitive elements", [] { return tvtest::DaeEmptyPrimitives(20000); }, kImportBudgetSizes.work, Built(1)},
      {"2,000 triangles elements reading through a vertices element and a source of 2,000 other children",
       [] { return tvtest::DaeCrowdedVerticesAndSource(2000, 2000); }, kImportBudgetSizes.work, Built(2000)},
      {"200 instances of a node of 200 long references that name no geometry",
       [] { return tvtest::DaeLongUnknownReferencesInstanced(200, 1000, 200); }, kImportBudgetSizes.work, Built(1)},
      {"as many materials as the budget holds", [] { return tvtest::DaeManyMaterials(200000); }, kImportBudgetSizes.work, Built(1)},
      {"one material more", [] { return tvtest::DaeManyMaterials(200001); }, kImportBudgetSizes.work,
       RefusedNaming(ImportCount::Materials, [](const Read&) { return kImportBudgetSizes.materials; })},
      // 10^7 visits of nodes that make nothing: charged, before any is made, past the allowance.
      {"library nodes instancing each other ten ways seven levels deep, without geometry",
       [] { return tvtest::DaeEmptyFanOut(7, 10); }, kImportBudgetSizes.work,
       RefusedNaming(ImportCount::Work, Allowance(kImportBudgetSizes.work, 1))},
      {"the same five levels deep: 10^5 visits", [] { return tvtest::DaeEmptyFanOut(5, 10); }, kImportBudgetSizes.work, Built(1)},
      // 2^40 paths through a cycle: nothing can be counted once and reused, and the counting runs
      // out of work (a floor of ten million steps here, so that it does within the test's time).
      {"library nodes instancing each other two ways through a cycle, 40 levels", [] { return tvtest::DaeCyclicFanOut(40); }, 10'000'000,
       RefusedNaming(ImportCount::Work, Allowance(10'000'000, 0))},
      {"the same cycle through 8 levels", [] { return tvtest::DaeCyclicFanOut(8); }, 10'000'000, Built(1)},
  };
  int i = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    const Read r = Load(c, "m" + std::to_string(i++) + ".dae");
    EXPECT_EQ(c.check(r), "");
  }
}

// A new material for every material name of a primitive, found again by name when it comes back,
// and a library's materials found by their names, the first of a name: each face has the
// material it names.
TEST_F(HostileDae, MaterialsNamedByPrimitivesAreFoundByName) {
  const DaeCase named{"", [] { return tvtest::DaeTrianglesOfManyMaterials(20000); }, kImportBudgetSizes.work, {}};
  const Read r = Load(named, "named.dae");
  ASSERT_TRUE(r.built) << WideToUtf8(r.message);
  const PMmodel& m = *r.doc->model;
  ASSERT_EQ(m.materials.size(), 20001u);  // the first element names none: the material ""
  EXPECT_EQ(m.materials[0]->name, L"");
  EXPECT_EQ(m.materials[20000]->name, L"m19999");

  std::string p;
  for (int k = 0; k < 6; ++k) p += "<triangles material=\"" + std::string(k % 3 == 2 ? "new" : k % 2 ? "b" : "a") + "\" count=\"1\">"
                                   "<input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/><p>0 1 2</p></triangles>";
  const DaeCase library{"", [p] {
                          return tvtest::DaeMeshOf(tvtest::DaeTrianglePositions(), p,
                                                   "<material name=\"a\"/><material name=\"b\"/><material name=\"a\"/>");
                        },
                        kImportBudgetSizes.work,
                        {}};
  const Read l = Load(library, "library.dae");
  ASSERT_TRUE(l.built) << WideToUtf8(l.message);
  const PMobject* o = l.doc->model->objects.at(0);
  std::vector<int> materials;
  for (const PMface* f : o->faces) materials.push_back(f->material);
  // a, b, new, b, a, new: the library's first "a" and its "b", then one material made for "new".
  EXPECT_EQ(materials, (std::vector<int>{0, 1, 3, 1, 0, 3}));
  EXPECT_EQ(l.doc->model->materials.size(), 4u);
}

// Outside an import the loader opens a budget of the road's sizes of its own: whoever calls it,
// what runs out ends the run with status 1 before anything of it is made.
TEST_F(HostileDae, OutsideAnImportTheRoadsSizesHoldAllTheSame) {
  ASSERT_EQ(CurrentImportBudget(), nullptr);
  const struct {
    const char* why;
    std::string bytes;
    std::size_t materials;  // made before the run ended
  } cases[] = {
      {"201,000 materials", tvtest::DaeManyMaterials(201000), 0},
      {"10^7 visits of nodes that make nothing", tvtest::DaeEmptyFanOut(7, 10), 1},  // the triangle's
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    auto doc = tvtest::NewImportDoc();
    {
      LoaderDAE loader(L"/nowhere/m.dae", doc->model);
      EXPECT_EQ(loader.LoadBytes(c.bytes.data(), c.bytes.size()), 1);
    }
    EXPECT_TRUE(doc->model->objects.empty());
    EXPECT_EQ(doc->model->materials.size(), c.materials);
    EXPECT_EQ(CurrentImportBudget(), nullptr);
  }
}

}  // namespace
