// The seeds of the text and archive loaders' fuzz targets replayed: each seed, its cut-short
// prefixes and single-byte changes, then any stored corpus files. Every run must end with a
// status of the loader's contract and leave a model the clean-up accepts (the sanitizers and
// the test time-out watch the rest). TV_FUZZ_SEED_DIR=<folder> writes the seeds there.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "ArchiveTestSupport.h"
#include "support/UiRecorder.h"

#define TV_FUZZ_NO_ENTRY
#include "fuzz/import_dae.cpp"
#include "fuzz/import_dxf.cpp"
#include "fuzz/import_mqo.cpp"
#include "fuzz/import_mtl.cpp"
#include "fuzz/import_obj.cpp"
#include "fuzz/unpack_archive.cpp"

namespace {

using Seeds = std::vector<std::pair<std::string, std::string>>;
using Runner = std::function<int(const std::uint8_t*, std::size_t)>;

// For each seed: optionally save it, run it whole and expect status 0, then run every prefix of
// length 0, stride, 2*stride and so on, then overwrite every stride-th byte with each value in
// turn. Every cut or changed run must return a status from 0 to maxStatus.
void Replay(const std::string& target, const Seeds& seeds, const Runner& run, int maxStatus, std::size_t stride,
            std::initializer_list<char> values) {
  const char* seedDir = std::getenv("TV_FUZZ_SEED_DIR");
  for (const auto& [name, bytes] : seeds) {
    SCOPED_TRACE(name);
    // The temporary stream writes the seed and closes at the end of the statement, under the name
    // target_name.
    if (seedDir) std::ofstream(std::filesystem::path(seedDir) / (target + "_" + name), std::ios::binary) << bytes;
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    EXPECT_EQ(run(data, bytes.size()), 0);
    // The condition n < size leaves out the full length, which was already run; n = 0 runs empty
    // input. For example, size 10 with stride 3 runs n = 0, 3, 6, 9.
    for (std::size_t n = 0; n < bytes.size(); n += stride) {
      const int status = run(data, n);
      EXPECT_TRUE(status >= 0 && status <= maxStatus) << n;
    }
    std::string changed = bytes;
    for (std::size_t i = 0; i < changed.size(); i += stride) {
      const char old = changed[i];
      for (char v : values) {
        changed[i] = v;
        const int status = run(reinterpret_cast<const std::uint8_t*>(changed.data()), changed.size());
        EXPECT_TRUE(status >= 0 && status <= maxStatus) << i;
      }
      // Putting the old byte back keeps each run to a single changed byte.
      changed[i] = old;
    }
  }
  // Three parent_path steps climb from this file through tests/importers to the folder holding
  // tests and fuzz.
  const std::filesystem::path source = std::filesystem::path(__FILE__).parent_path().parent_path().parent_path();
  const std::filesystem::path corpus = source / "fuzz" / "corpus" / target;
  // A missing corpus folder is not a failure.
  if (!std::filesystem::is_directory(corpus)) return;
  for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    // The status is not checked here, so only a crash, a sanitizer report or the time-out fails a
    // corpus file.
    run(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  }
}

std::string MqoSeed() {
  float v[9] = {0, 0, 0, 1, 0, 0, 1, 1, 0};
  // The nine floats are copied raw in host byte order, giving the 36 bytes that "Vector 3 [36]"
  // announces below.
  std::string binary(reinterpret_cast<const char*>(v), sizeof v);
  return "Metasequoia Document\r\nFormat Text Ver 1.0\r\n\r\nScene {\r\n\tpos 0 0 1500\r\n\tblob 1 [3]\r\nxyz\r\n}\r\n"
         "Material 2 {\r\n\t\"a\" col(1 0 0 1) dif(0.8) tex(\"t.png\")\r\n\t\"\x83\x65\" shader(3) col(0 1 0 1)\r\n}\r\n"
         "Object \"o\" {\r\n\tvisible 15\r\n\tvertex 6 {\r\n\t\t2 0 0\r\n\t\t1 1.7 0\r\n\t\t-1 1.7 0\r\n\t\t-2 0 0\r\n"
         "\t\t-1 -1.7 0\r\n\t\t1 -1.7 0\r\n\t}\r\n\tface 3 {\r\n\t\t3 V(0 1 2) M(0) UV(0 0 1 0 1 1)\r\n"
         "\t\t4 V(0 1 2 3) M(1)\r\n\t\t6 V(0 1 2 3 4 5) UV(0 0 1 0 2 0 3 0 4 0 5 0)\r\n\t}\r\n}\r\n"
         "Object \"b\" {\r\n\tBVertex 3 {\r\n\t\tVector 3 [36]\r\n" + binary + "\t\tweit {\r\n\t\t\t0 1\r\n\t\t}\r\n\t}\r\n"
         "\tface 1 {\r\n\t\t3 V(0 1 2)\r\n\t}\r\n}\r\nEof\r\n";
}

// Covers an image, a material reached through an effect, triangles with position and texcoord
// inputs at offsets 0 and 1, a polylist, a scene node with a matrix, and library node l instancing
// itself.
std::string DaeSeed() {
  return "<?xml version=\"1.0\"?><COLLADA><asset><contributor><authoring_tool>x</authoring_tool></contributor></asset>"
         "<library_images><image id=\"m-image\"><init_from>t.png</init_from></image></library_images>"
         "<library_materials><material id=\"m\" name=\"m\"><instance_effect url=\"#e\"/></material></library_materials>"
         "<library_effects><effect id=\"e\"><profile_COMMON><technique><phong><diffuse><color>1 0 0 1</color></diffuse>"
         "</phong></technique></profile_COMMON></effect></library_effects>"
         "<library_geometries><geometry id=\"g\"><mesh><source id=\"p\"><float_array count=\"12\">0 0 0 1 0 0 1 1 0 0 1 0"
         "</float_array></source><source id=\"t\"><float_array count=\"4\">0 0 1 1</float_array></source>"
         "<vertices id=\"v\"><input semantic=\"POSITION\" source=\"#p\"/></vertices>"
         "<triangles material=\"m\" count=\"2\"><input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/>"
         "<input semantic=\"TEXCOORD\" source=\"#t\" offset=\"1\"/><p>0 0 1 1 2 1 2 0 1 1 0 1</p></triangles>"
         "<polylist count=\"1\"><input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/><vcount>4</vcount><p>0 1 2 3</p></polylist>"
         "</mesh></geometry></library_geometries>"
         "<library_nodes><node id=\"l\"><instance_geometry url=\"#g\"/><instance_node url=\"#l\"/></node></library_nodes>"
         "<library_visual_scenes><visual_scene><node id=\"n\"><matrix>1 0 0 1 0 1 0 0 0 0 1 0 0 0 0 1</matrix>"
         "<instance_geometry url=\"#g\"/><node><instance_node url=\"#l\"/></node></node></visual_scene></library_visual_scenes>"
         "</COLLADA>";
}

// A four-corner 3DFACE with a colour, then a polyface POLYLINE whose face record lists 1, 2 and
// -3.
std::string DxfSeed() {
  return "  0\nSECTION\n  2\nENTITIES\n  0\n3DFACE\n  8\nA\n 10\n0\n 20\n0\n 30\n0\n 11\n1\n 21\n0\n 31\n0\n 12\n1\n 22\n1\n 32\n0\n"
         " 13\n0\n 23\n1\n 33\n0\n 62\n23\n  0\nPOLYLINE\n  8\nB\n 70\n64\n  0\nVERTEX\n  8\nB\n 10\n0\n 20\n0\n 30\n0\n 70\n192\n"
         "  0\nVERTEX\n  8\nB\n 10\n1\n 20\n0\n 30\n0\n 70\n192\n  0\nVERTEX\n  8\nB\n 10\n1\n 20\n1\n 30\n0\n 70\n192\n"
         "  0\nVERTEX\n  8\nB\n 70\n128\n 71\n1\n 72\n2\n 73\n-3\n  0\nSEQEND\n  0\nENDSEC\n  0\nEOF\n";
}

// Polygons of five and more corners, convex, concave and crossing (kept whole).
std::string MqoPolygonSeed() {
  std::string s = "Metasequoia Document\nFormat Text Ver 1.0\nObject \"p\" {\n\tvertex 8 {\n";
  for (const char* v : {"0 0 0", "4 0 0", "4 4 0", "0 4 0", "2 1 0", "3 2 0", "2 3 0", "1 2 0"}) s += std::string("\t\t") + v + "\n";
  // The last face lists vertex 4 at both its start and its end.
  return s + "\t}\n\tface 4 {\n\t\t5 V(0 1 2 3 4)\n\t\t8 V(0 4 1 5 2 6 3 7)\n\t\t6 V(0 2 1 3 5 7)\n"
             "\t\t5 V(4 6 5 7 4)\n\t}\n}\n";
}

// Lines ended by CR alone, entity names padded with blanks.
std::string DxfCrSeed() {
  return "  0\rSECTION\r  2\rENTITIES\r  0\r3DFACE \r  8\rA\r 10\r0\r 20\r0\r 30\r0\r 11\r1\r 21\r0\r 31\r0\r 12\r1\r 22\r1\r"
         " 32\r0\r  0\r POLYLINE\r  8\rB\r 70\r64\r  0\rVERTEX \t\r  8\rB\r 10\r0\r 20\r0\r 30\r0\r 70\r192\r  0\rVERTEX\r  8\rB\r"
         " 10\r1\r 20\r0\r 30\r0\r 70\r192\r  0\rVERTEX\r  8\rB\r 10\r1\r 20\r1\r 30\r0\r 70\r192\r  0\rVERTEX\r 70\r128\r"
         " 71\r1\r 72\r2\r 73\r3\r  0\rSEQEND \r  0\rENDSEC\r  0\rEOF\r";
}

// Library nodes instancing each other three ways, two levels deep, one of them twice over.
std::string DaeInstancingSeed() {
  return "<?xml version=\"1.0\"?><COLLADA><library_geometries><geometry id=\"g\"><mesh><source id=\"p\"><float_array "
         "count=\"9\">0 0 0 1 0 0 0 1 0</float_array></source><vertices id=\"v\"><input semantic=\"POSITION\" source=\"#p\"/>"
         "</vertices><triangles count=\"1\"><input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/><p>0 1 2</p></triangles>"
         "</mesh></geometry></library_geometries><library_nodes>"
         "<node id=\"a\"><node><instance_node url=\"#b\"/></node><node><instance_node url=\"#b\"/></node><node><instance_node "
         "url=\"#c\"/></node></node><node id=\"b\"><node><instance_node url=\"#c\"/></node><node><instance_node url=\"#c\"/>"
         "</node></node><node id=\"c\"><instance_geometry url=\"#g\"/><instance_node url=\"#a\"/></node></library_nodes>"
         "<library_visual_scenes><visual_scene><node><instance_node url=\"#a\"/></node><node><instance_node url=\"#c\"/></node>"
         "</visual_scene></library_visual_scenes></COLLADA>";
}

// Lines ended by LF CR, the last by LF alone; corners far from the origin.
std::string DxfLfCrSeed() {
  // The corners' x values, 9.5e11 and 950000000001, differ by only 1 at this magnitude, and one z
  // is -3e12.
  return "  0\n\rSECTION\n\r  2\n\rENTITIES\n\r  0\n\r3DFACE\n\r  8\n\rA\n\r 10\n\r9.5e11\n\r 20\n\r0\n\r 30\n\r0\n\r"
         " 11\n\r950000000001\n\r 21\n\r0\n\r 31\n\r0\n\r 12\n\r9.5e11\n\r 22\n\r1\n\r 32\n\r-3e12\n\r  0\n\rENDSEC\n\r  0\n\rEOF\n";
}

class TextImportFuzzSeeds : public ::testing::Test {
 protected:
  // Held for the whole test, so messages shown during thousands of loader runs are recorded
  // instead of reaching the UI.
  ScopedUiRecorder ui_;
};

TEST_F(TextImportFuzzSeeds, Obj) {
  // Exercises a negative face index, a continuation line, a bare o, a face naming vertex 4 when
  // only three exist, and mtllib repeated and changed before usemtl m.
  Replay("import_obj",
         {{"obj", "# c\nmtllib lib.mtl\nv 0 0 0\nv 1 0 0\nv 1 1 0\nvt 0 0\nvt 1 1\ng a b\nusemtl m\nf 1/1 2/2 3/1\nf -1 -2 -3 # x\n"
                  "o\nf \\\n1//1 2//1 3//1\ns off\nf 1 2 3 4\nmtllib lib.mtl\nusemtl m\nf 3 2 1\nmtllib other.mtl\nusemtl m\nf 1 3 2\n"}},
         ObjFuzzOne, 2, 1, {'\0', '\n', '/', '-', '#', '\\', '9'});
}

TEST_F(TextImportFuzzSeeds, Mtl) {
  // The seed ends with a newmtl that has no name.
  Replay("import_mtl", {{"mtl", "newmtl a\nKa 1 0 0\nKd 0 1 0 0.5\nKs 1\nNs 96\nmap_Kd -s 1 1 1 -clamp on t.png\nnewmtl\n"}}, MtlFuzzOne,
         1, 1, {'\0', '\n', '-', ' ', '9'});
}

TEST_F(TextImportFuzzSeeds, Mqo) {
  // A stride of 2 halves the runs over the long MQO seeds.
  Replay("import_mqo", {{"mqo", MqoSeed()}, {"mqo_polygons", MqoPolygonSeed()}}, MqoFuzzOne, 2, 2, {'\0', '\n', '}', '"', '['});
}

TEST_F(TextImportFuzzSeeds, Dae) {
  // A stride of 3 over the DAE seeds.
  Replay("import_dae", {{"dae", DaeSeed()}, {"dae_instancing", DaeInstancingSeed()}}, DaeFuzzOne, 1, 3, {'\0', '<', '"', '#', '-', '9'});
}

TEST_F(TextImportFuzzSeeds, Dxf) {
  Replay("import_dxf", {{"dxf", DxfSeed()}, {"dxf_cr", DxfCrSeed()}, {"dxf_lf_cr", DxfLfCrSeed()}}, DxfFuzzOne, 2, 1,
         {'\0', '\n', '\r', '0', '8', '-', ' '});
}

// Both zip and 7zip archives are built with five entries: a duplicate name (a/doc.kml twice), a
// path climbing out with ../, an entry l with /etc as its third field, and a file 70 folders deep.
TEST_F(TextImportFuzzSeeds, Archives) {
  TempFolder work("fuzzseed");
  Seeds seeds;
  for (const char* format : {"zip", "7zip"}) {
    const auto path = work.path() / format;
    std::string deep;  // a file 70 folders deep
    for (int i = 0; i < 70; ++i) deep += "d/";
    ASSERT_TRUE(tvtest::WriteArchive(path, format,
                                     {{"a/doc.kml", "<kml/>"}, {"../b.mqo", "x"}, {"l", "", "/etc"}, {"a/doc.kml", "again"}, {deep + "deep", "z"}}));
    std::ifstream in(path, std::ios::binary);
    // Each seed is the whole archive's bytes, named after its format.
    seeds.push_back({format, std::string((std::istreambuf_iterator<char>(in)), {})});
  }
  // A stride of 23 keeps the prefix and change passes short over these larger binary seeds;
  // statuses up to 5 are allowed here.
  Replay("unpack_archive", seeds, UnpackFuzzOne, 5, 23, {'\0', '\xFF'});
}

}  // namespace
