#include <gtest/gtest.h>

#include "HostileLoopFixtures.h"
#include "core/ImportBudget.h"
#include "importers/LoaderMATLIB.h"
#include "importers/LoaderOBJ.h"
#include "importers/ReadModelFile.h"
#include "importers/TextImportSupport.h"
#include "support/UiRecorder.h"

namespace {

using tvtest::Corners;
using tvtest::Uvs;

class LoaderOBJTest : public ::testing::Test {
 protected:
  int Load(const std::string& obj, const std::string& name = "m.obj") {
    doc = tvtest::NewImportDoc();
    const auto path = tvtest::WriteFile(folder.path() / name, obj);
    return ImportOBJ(tvtest::W(path), doc.get());
  }
  PMmodel& model() { return *doc->model; }
  ScopedUiRecorder ui;
  TempFolder folder{"objtest"};
  std::unique_ptr<PMdoc> doc;
};

TEST_F(LoaderOBJTest, FacesCornersAndTextureCoordinates) {
  const struct {
    const char* name;
    std::string text;
    int status;
    int faces;
    std::string firstCorners;
    std::string firstUvs;
  } cases[] = {
      {"plain", "v 0 0 0\nv 1 0 0\nv 1 1 0\nf 1 2 3\n", 0, 1, "(0,0,0)(1,0,0)(1,1,0)", "(0,0)(0,0)(0,0)"},
      {"v/vt/vn", "v 1 0 0\nv 2 0 0\nv 3 0 0\nv 4 0 0\nv 5 0 0\nv 6 0 0\nv 7 0 0\n"
                  "vt 0 0\nvt .1 .2\nvt 0 0\nvt 0 0\nvt .5 .25\nvt 0 0\nvt 0 0\nvt .7 1\nf 1/2/3 4/5/6 7/8/9\n",
       0, 1, "(1,0,0)(4,0,0)(7,0,0)", "(0.1,0.8)(0.5,0.75)(0.7,0)"},
      {"v//vn", "v 0 0 0\nv 1 0 0\nv 1 1 0\nvt .5 .5\nf 1//3 2//3 3//3\n", 0, 1, "(0,0,0)(1,0,0)(1,1,0)",
       "(0,0)(0,0)(0,0)"},
      {"relative", "v 1 0 0\nv 2 0 0\nv 3 0 0\nv 4 0 0\nv 5 0 0\nv 6 0 0\nf -3 -2 -1\n", 0, 1,
       "(4,0,0)(5,0,0)(6,0,0)", "(0,0)(0,0)(0,0)"},
      {"zero stops", "v 0 0 0\nv 1 0 0\nv 1 1 0\nf 1 2 3\nf 1 2 0\nf 3 2 1\n", 0, 1, "(0,0,0)(1,0,0)(1,1,0)", ""},
      {"huge relative", "v 0 0 0\nv 1 0 0\nv 1 1 0\nf 1 2 3\nf -9223372036854775808 1 2\n", 0, 1, "(0,0,0)(1,0,0)(1,1,0)", ""},
      {"comment after corners", "v 0 0 0\nv 1 0 0\nv 1 1 0\nf 1 2 3 # note\nf 3 2 1\n", 0, 2, "(0,0,0)(1,0,0)(1,1,0)", ""},
      {"comment after vertex", "v 1 2 3 # note\nv 1 0 0\nv 1 1 0\nf 1 2 3\n", 0, 1, "(1,2,3)(1,0,0)(1,1,0)", ""},
      {"continuation", "v 0 0 0\nv 1 0 0\nv 1 1 0\nf \\\n1 2 3\n", 0, 1, "(0,0,0)(1,0,0)(1,1,0)", ""},
      {"trailing backslash", "v 0 0 0\nv 1 0 0\nv 1 1 0\nf 1 2 3 \\\n", 0, 0, "", ""},
      {"vertex over two lines", "v 1 2\n3\nv 1 0 0\nv 1 1 0\nf 1 2 3\n", 0, 1, "(1,2,3)(1,0,0)(1,1,0)", ""},
      {"crlf", "v 0 0 0\r\nv 1 0 0\r\nv 1 1 0\r\nf 1 2 3\r\n", 0, 1, "(0,0,0)(1,0,0)(1,1,0)", ""},
      {"not finite", "v nan inf -1e999\nv 1 0 0\nv 1 1 0\nf 1 2 3\n", 0, 1, "(0,0,0)(1,0,0)(1,1,0)", ""},
      {"texture coordinates not finite", "v 0 0 0\nv 1 0 0\nv 1 1 0\nvt nan inf\nvt -1e999 0.25\nvt 0.5 -nan\nf 1/1 2/2 3/3\n", 0, 1,
       "(0,0,0)(1,0,0)(1,1,0)", "(0,1)(0,0.75)(0.5,1)"},
      {"v at end", "v 1 2", 1, 0, "", ""},
      {"vt at end", "vt 1", 1, 0, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(Load(c.text), c.status);
    if (c.status != 0) continue;
    ASSERT_EQ(tvtest::FaceCount(model()), c.faces);
    EXPECT_TRUE(tvtest::CornersInOwnObject(model()));
    if (c.faces == 0) continue;
    const PMface* f = model().objects[0]->faces[0];
    EXPECT_EQ(Corners(f), c.firstCorners);
    if (!c.firstUvs.empty()) {
      EXPECT_EQ(Uvs(f), c.firstUvs);
    }
  }
}

TEST_F(LoaderOBJTest, LongLinesAreReadWhole) {
  std::string obj = "v 0 0 0\nv 1 0 0\nv 1 1 0\ng " + std::string(3000, 'n') + "\nf";
  for (int i = 0; i < 400; ++i) obj += " 1 2 3";
  obj += "\nf 3 2 1\n";
  ASSERT_EQ(Load(obj), 0);
  ASSERT_EQ(model().objects.size(), 1u);
  EXPECT_EQ(model().objects[0]->name.size(), 3000u);
  ASSERT_EQ(model().objects[0]->faces.size(), 2u);
  EXPECT_EQ(model().objects[0]->faces[0]->corners.size(), 1200u);
}

TEST_F(LoaderOBJTest, ObjectsOwnTheVerticesTheyUseInFileOrder) {
  ASSERT_EQ(Load("v 0 0 0\nv 1 0 0\nv 2 0 0\ng a\nv 3 0 0\nv 4 0 0\nf 5 3 1\ng a\nf 2 4 5\no\nf 1 2 3\ng b\r\nf 4 5 1\n"), 0);
  ASSERT_EQ(model().objects.size(), 4u);
  const std::wstring names[] = {L"a", L"a", L"", L"b"};
  const std::vector<double> xs[] = {{0, 2, 4}, {1, 3, 4}, {0, 1, 2}, {0, 3, 4}};
  for (int i = 0; i < 4; ++i) {
    const PMobject* o = model().objects[i];
    EXPECT_EQ(o->name, names[i]);
    std::vector<double> got;
    for (const PMvertex* v : o->vertices) {
      got.push_back(v->x);
      EXPECT_EQ(v->index, 0);
    }
    EXPECT_EQ(got, xs[i]) << i;
  }
  EXPECT_EQ(Corners(model().objects[0]->faces[0]), "(4,0,0)(2,0,0)(0,0,0)");
  EXPECT_TRUE(tvtest::CornersInOwnObject(model()));
}

TEST_F(LoaderOBJTest, FacesBeforeAnyGroupGoToOneNamelessObject) {
  ASSERT_EQ(Load("v 0 0 0\nv 1 0 0\nv 1 1 0\nf 1 2 3\nv 5 5 5\nf 1 2 4\n"), 0);
  ASSERT_EQ(model().objects.size(), 1u);
  EXPECT_EQ(model().objects[0]->name, L"");
  EXPECT_EQ(model().objects[0]->vertices.size(), 4u);
  EXPECT_EQ(Corners(model().objects[0]->faces[1]), "(0,0,0)(1,0,0)(5,5,5)");
}

TEST_F(LoaderOBJTest, MaterialsLibrariesAndTextures) {
  tvtest::WriteFile(folder.path() / "lib.mtl",
                    "# colours\nnewmtl red\nKd 1 0 0\nKa 0.1 0.2 0.3 0.5\nNs 1000\nmap_Kd -s 1 1 1 -clamp on tex/Wood.TGA\r\n"
                    "newmtl blue\nKd 0 0 1 0.5\nKs 1 1\nns 96.078431\nnewmtl red\n");
  tvtest::WriteFile(folder.path() / "wood.tga", tvtest::TinyTga());
  ASSERT_EQ(Load("mtllib lib.mtl\nv 0 0 0\nv 1 0 0\nv 1 1 0\nvt 0 0\nf 1 2 3\nusemtl red\nf 1/1 2/1 3/1\n"
                 "usemtl blue\nf 3 2 1\nusemtl none\nf 1 3 2\n"),
            0);
  PMmodel& m = model();
  ASSERT_EQ(m.materials.size(), 3u);  // no default added: the library gave materials
  EXPECT_EQ(m.materials[0]->name, L"red");
  EXPECT_EQ(m.materials[2]->name, L"red");
  EXPECT_FLOAT_EQ(m.materials[0]->diffuse[0], 1.0f);
  EXPECT_FLOAT_EQ(m.materials[0]->diffuse[3], 1.0f);
  EXPECT_FLOAT_EQ(m.materials[0]->baseColor[0], 1.0f);
  EXPECT_FLOAT_EQ(m.materials[0]->ambient[3], 0.5f);
  EXPECT_FLOAT_EQ(m.materials[0]->shininess, 128.0f);
  EXPECT_FLOAT_EQ(m.materials[1]->diffuse[3], 0.5f);
  EXPECT_FLOAT_EQ(m.materials[1]->specular[0], 0.0f);  // two numbers change nothing
  EXPECT_NEAR(m.materials[1]->shininess, 12.298039f, 1e-5);
  // The texture: options passed over, the stored folder missing, the bare name found in the
  // model's folder in another letter case.
  EXPECT_TRUE(m.materials[0]->HasSourceImage());
  const auto& faces = m.objects[0]->faces;
  ASSERT_EQ(faces.size(), 4u);
  EXPECT_EQ(faces[0]->material, -1);
  EXPECT_EQ(faces[1]->material, 0);
  EXPECT_EQ(faces[2]->material, 1);
  EXPECT_EQ(faces[3]->material, -1);
}

TEST_F(LoaderOBJTest, DefaultMaterialOnlyWithoutAnyMaterial) {
  ASSERT_EQ(Load("v 0 0 0\nv 1 0 0\nv 1 1 0\nvt 0 0\nf 1/1 2/1 3/1\nf 1 2 3\n"), 0);
  ASSERT_EQ(model().materials.size(), 1u);
  for (const PMface* f : model().objects[0]->faces) EXPECT_EQ(f->material, 0);
  // Without texture coordinates no material is added.
  ASSERT_EQ(Load("v 0 0 0\nv 1 0 0\nv 1 1 0\nf 1 2 3\n"), 0);
  EXPECT_TRUE(model().materials.empty());
}

TEST_F(LoaderOBJTest, ImplicitAndReplacedLibraries) {
  tvtest::WriteFile(folder.path() / "m.mtl", "newmtl first\nKd 0 1 0\n");
  tvtest::WriteFile(folder.path() / "second.mtl", "newmtl second\n");
  ASSERT_EQ(Load("v 0 0 0\nv 1 0 0\nv 1 1 0\nusemtl first\nf 1 2 3\nmtllib second.mtl\nf 1 2 3\n"), 0);
  ASSERT_EQ(model().materials.size(), 1u);
  EXPECT_EQ(model().materials[0]->name, L"second");
  // The face read under the deleted library keeps its material number, which the library kept
  // has (files joined from several exports name one library before each part); the face read
  // after the new library, with no material named since, has none.
  EXPECT_EQ(model().objects[0]->faces[0]->material, 0);
  EXPECT_EQ(model().objects[0]->faces[1]->material, -1);
}

TEST_F(LoaderOBJTest, LibrariesNamedAgainGiveTheSameMaterialsAsReadAfresh) {
  // Each library is read once; naming it again (by another name too) puts back the same list,
  // and faces read under an earlier library keep their material numbers where the library kept
  // has them (none where it has fewer).
  tvtest::WriteFile(folder.path() / "a.mtl", "newmtl x\nKd 1 0 0\nnewmtl y\nnewmtl x\nKd 0 0 1\n");
  tvtest::WriteFile(folder.path() / "b.mtl", "newmtl y\nKd 0 1 0\n");
  ASSERT_EQ(Load("v 0 0 0\nv 1 0 0\nv 1 1 0\n"
                 "mtllib a.mtl\nusemtl y\nf 1 2 3\n"
                 "mtllib b.mtl\nusemtl y\nf 1 2 3\n"
                 "mtllib ./a.mtl\nusemtl x\nf 1 2 3\nusemtl y\nf 1 2 3\nusemtl missing\nf 1 2 3\n"
                 "mtllib none.mtl\nmtllib a.mtl\nusemtl x\nf 1 2 3\n"),
            0);
  ASSERT_EQ(model().materials.size(), 3u);
  EXPECT_EQ(model().materials[0]->name, L"x");
  EXPECT_FLOAT_EQ(model().materials[0]->diffuse[0], 1.0f);
  EXPECT_EQ(model().materials[1]->name, L"y");
  EXPECT_EQ(model().materials[2]->name, L"x");
  EXPECT_FLOAT_EQ(model().materials[2]->diffuse[2], 1.0f);
  std::vector<int> faces;
  for (const PMface* f : model().objects[0]->faces) faces.push_back(f->material);
  EXPECT_EQ(faces, (std::vector<int>{1, 0, 0, 1, -1, 0}));  // the first x of a.mtl wins
}

// A library is looked for when its materials are wanted: at a "usemtl", or at the end for the
// last one named. Libraries named in turn and replaced before any use are never read, and the
// model keeps what it kept when every library was read as it was named.
TEST_F(LoaderOBJTest, LibrariesAreReadOnlyWhenTheirMaterialsAreWanted) {
  tvtest::WriteFile(folder.path() / "a.mtl", "newmtl x\nKd 1 0 0\n");
  tvtest::WriteFile(folder.path() / "b.mtl", "newmtl y\nKd 0 1 0\n" + std::string(100000, '#') + "\n");
  const std::string triangle = "v 0 0 0\nv 1 0 0\nv 1 1 0\n";
  const struct {
    const char* what;
    std::string obj;
    std::vector<std::wstring> materials;
    std::vector<int> faces;
    bool bReadToo;  // whether b.mtl was read
  } cases[] = {
      {"the last named stays", "mtllib b.mtl\nmtllib a.mtl\n" + triangle + "usemtl x\nf 1 2 3\n", {L"x"}, {0}, false},
      {"one used, another named last", "mtllib b.mtl\nusemtl y\n" + triangle + "f 1 2 3\nmtllib a.mtl\n", {L"x"}, {0}, true},
      {"named last and never used", triangle + "f 1 2 3\nmtllib a.mtl\nmtllib b.mtl\n", {L"y"}, {-1}, true},
      {"missing, then used", "mtllib gone.mtl\nusemtl x\n" + triangle + "f 1 2 3\n", {}, {-1}, false},
      {"missing last", "mtllib a.mtl\nusemtl x\n" + triangle + "f 1 2 3\nmtllib gone.mtl\n", {}, {-1}, false},
      {"back to one read before", "mtllib a.mtl\nusemtl x\nmtllib gone.mtl\nusemtl x\nmtllib ./a.mtl\nusemtl x\n" + triangle + "f 1 2 3\n",
       {L"x"}, {0}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ImportBudget budget;
    {
      ImportBudgetScope scope(budget);
      ASSERT_EQ(Load(c.obj), 0);
    }
    std::vector<std::wstring> names;
    for (const PMmaterial* m : model().materials) names.push_back(m->name);
    EXPECT_EQ(names, c.materials);
    std::vector<int> faces;
    for (const PMface* f : model().objects[0]->faces) faces.push_back(f->material);
    EXPECT_EQ(faces, c.faces);
    // The model files read: the OBJ file and the libraries read (b.mtl is the large one).
    EXPECT_EQ(budget.inputBytes() > 100000, c.bReadToo);
  }
}

// A million library names cost the import nothing until one is used; names each used at once are
// looked for one by one, which is work charged to the import: past its allowance the import is
// refused, naming the work.
TEST_F(LoaderOBJTest, LibrariesLookedForOneByOneAreChargedAsWork) {
  const auto named = tvtest::WriteFile(folder.path() / "named.obj", tvtest::ObjNamingMissingLibraries(20000, false));
  const auto used = tvtest::WriteFile(folder.path() / "used.obj", tvtest::ObjNamingMissingLibraries(20000, true));
  ImportBudgetSizes sizes = kImportBudgetSizes;
  sizes.work /= 100;
  for (const auto& [path, refused] : {std::pair{named, false}, std::pair{used, true}}) {
    SCOPED_TRACE(path.filename().string());
    ImportBudget budget(sizes);
    ImportBudgetScope scope(budget);
    const ModelReadResult r = ReadModelFile(tvtest::W(path));
    EXPECT_EQ(r.doc == nullptr, refused) << WideToUtf8(r.message);
    if (refused) {
      EXPECT_EQ(r.exhausted, ImportCount::Work);
    }
  }
}

TEST_F(LoaderOBJTest, MissingEmptyAndCancelled) {
  auto d = tvtest::NewImportDoc();
  EXPECT_EQ(ImportOBJ(tvtest::W(folder.path() / "none.obj"), d.get()), 1);
  EXPECT_EQ(Load(""), 1);
  EXPECT_TRUE(ui->progresses().empty());
  std::string big;
  for (int i = 0; i < 3000; ++i) big += "v 0 0 0\n";
  ui->CancelProgressAfter(1);
  EXPECT_EQ(Load(big), 2);
}

TEST(TextureNameAfterOptions, PassesOverOptions) {
  const struct {
    const char* text;
    const char* name;
  } cases[] = {
      {"wood.png", "wood.png"},
      {"-s 1 1 1 wood.png", "wood.png"},
      {"-o 0.5 wood.png", "wood.png"},
      {"-blendu on -mm 0 1 my wood.png", "my wood.png"},
      {"-unknown wood.png", "-unknown wood.png"},
      {"-clamp", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(TextureNameAfterOptions(c.text), c.name) << c.text;
}

}  // namespace

namespace {

// Damaged material libraries: the status and how many materials they leave.
TEST(LoaderMATLIB, MalformedLibraries) {
  const struct {
    std::string text;
    int status;
    std::size_t materials;
  } cases[] = {
      {"", 0, 0},
      {"# only comments\n# here\n", 0, 0},
      {"Kd 1 0 0\nNs 5\nmap_Kd x.png\n", 0, 0},  // before any newmtl: nothing stored
      {"newmtl a\nNs", 1, 1},                    // "Ns" as the last word
      {"newmtl a\nKd x y z\nKD 1 0 0\n", 0, 1},
      {"newmtl " + std::string(100000, 'n') + "\nKd 1 0 0\n", 0, 1},
      {std::string("newmtl a\0b\nKd 1 0 0\n", 21), 0, 1},
      {"newmtl\nnewmtl \r\n", 0, 2},
  };
  for (const auto& c : cases) {
    auto doc = tvtest::NewImportDoc();
    LoaderMATLIB loader(L"/nowhere/lib.mtl", doc->model);
    EXPECT_EQ(loader.LoadBytes(c.text.data(), c.text.size()), c.status) << c.text.substr(0, 40);
    EXPECT_EQ(doc->model->materials.size(), c.materials) << c.text.substr(0, 40);
  }
  auto doc = tvtest::NewImportDoc();
  EXPECT_EQ(ImportMTL(L"/nowhere/lib.mtl", doc->model), 1);
  // "Kd x y z" changed nothing; the name keeps the bytes after its NUL.
  LoaderMATLIB loader(L"/nowhere/lib.mtl", doc->model);
  const std::string text = "newmtl a\nKd x y z\nKa 0.5 0.5 0.5 abc\n";
  ASSERT_EQ(loader.LoadBytes(text.data(), text.size()), 0);
  EXPECT_FLOAT_EQ(doc->model->materials[0]->diffuse[0], PMmaterial().diffuse[0]);
  EXPECT_FLOAT_EQ(doc->model->materials[0]->ambient[3], 1.0f);  // a fourth value that is no number
}

}  // namespace
