// What the tvdtool program writes where: standard output holds only its JSON; why a document
// could not be read, and the lines the program writes for a developer's console, go to
// standard error. The program itself is run, as a script would run it.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/ImportBudget.h"
#include "core/material_test_pictures.h"
#include "importers/ExporterLayouts.h"
#include "platform/TempFolder.h"
#include "platform/codepage.h"
#include "support/TvdByteBuilder.h"

extern char** environ;

namespace {

struct ToolRun {
  int status = -1;  // exit status, -1 when it did not exit normally
  std::string out;
  std::string err;
};

std::string ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

ToolRun RunTvdtool(const std::vector<std::string>& arguments, const std::filesystem::path& folder) {
  std::vector<std::string> argv = {TVDTOOL_PATH};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::vector<char*> pointers;
  for (std::string& a : argv) pointers.push_back(a.data());
  pointers.push_back(nullptr);
  const std::string out = (folder / "stdout").string(), err = (folder / "stderr").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ToolRun run;
  pid_t pid = 0;
  const int started = posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, pointers.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0) {
    ADD_FAILURE() << "cannot start " << argv[0];
    return run;
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
  run.out = ReadAll(out);
  run.err = ReadAll(err);
  return run;
}

// True when `text` is one JSON value and nothing else (white space aside).
class JsonChecker {
 public:
  explicit JsonChecker(const std::string& text) : s_(text) {}
  bool Valid() {
    Space();
    if (!Value()) return false;
    Space();
    return i_ == s_.size();
  }

 private:
  void Space() {
    while (i_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[i_]))) ++i_;
  }
  bool Eat(char c) {
    Space();
    if (i_ < s_.size() && s_[i_] == c) {
      ++i_;
      return true;
    }
    return false;
  }
  bool Word(const char* w) {
    const std::string word(w);
    if (s_.compare(i_, word.size(), word) != 0) return false;
    i_ += word.size();
    return true;
  }
  bool String() {
    if (!Eat('"')) return false;
    while (i_ < s_.size() && s_[i_] != '"') {
      if (static_cast<unsigned char>(s_[i_]) < 0x20) return false;
      if (s_[i_] == '\\') ++i_;
      ++i_;
    }
    return i_++ < s_.size();
  }
  bool Number() {
    const std::size_t start = i_;
    if (i_ < s_.size() && s_[i_] == '-') ++i_;
    while (i_ < s_.size() && (std::isdigit(static_cast<unsigned char>(s_[i_])) || s_[i_] == '.' || s_[i_] == 'e' ||
                              s_[i_] == 'E' || s_[i_] == '+' || s_[i_] == '-'))
      ++i_;
    return i_ > start;
  }
  bool Value() {
    Space();
    if (i_ >= s_.size()) return false;
    const char c = s_[i_];
    if (c == '{') return Members('}', true);
    if (c == '[') return Members(']', false);
    if (c == '"') return String();
    if (c == 't') return Word("true");
    if (c == 'f') return Word("false");
    if (c == 'n') return Word("null");
    return Number();
  }
  bool Members(char close, bool named) {
    ++i_;
    if (Eat(close)) return true;
    do {
      if (named && (!String() || !Eat(':'))) return false;
      if (!Value()) return false;
    } while (Eat(','));
    return Eat(close);
  }

  const std::string& s_;
  std::size_t i_ = 0;
};

class TvdtoolStreams : public ::testing::Test {
 protected:
  std::string Write(const char* name, const std::string& bytes) {
    const std::filesystem::path p = folder_.path() / name;
    std::ofstream(p, std::ios::binary) << bytes;
    return p.string();
  }
  TempFolder folder_{"tvdtool_streams"};
};

TEST_F(TvdtoolStreams, DamagedDocumentSaysWhyOnStandardError) {
  tvdtest::TvdFile damaged = tvdtest::MakeTetraFile();
  damaged.objects[0].faces[1].corners[2].vertex = 99;
  const std::string path = Write("damaged.tvd", tvdtest::EncodeTvd(damaged));
  const ToolRun run = RunTvdtool({"info", path}, folder_.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(JsonChecker(run.out).Valid()) << run.out;
  EXPECT_NE(run.out.find("\"result\": 1"), std::string::npos) << run.out;
  EXPECT_EQ(run.err, "tvdtool info: " + path +
                         ": モデルデータを読み込めませんでした (a corner's vertex index is out of range)\n");

  // The export commands say the same.
  const ToolRun svg = RunTvdtool({"svg", path, (folder_.path() / "out.svg").string()}, folder_.path());
  EXPECT_EQ(svg.status, 1);
  EXPECT_EQ(svg.out, "");
  EXPECT_NE(svg.err.find("tvdtool svg: " + path + ": モデルデータを読み込めませんでした (a corner's vertex"),
            std::string::npos)
      << svg.err;
}

// Two faces run from vertex 1 to vertex 2 before one runs back: building the edges writes the
// pairing warning for the developer's console, which tvdtool keeps off its JSON.
TEST_F(TvdtoolStreams, PairingWarningGoesToStandardError) {
  const std::string path = Write("doubled.obj",
                                 "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 -1 0\nv 0 0 1\n"
                                 "f 1 2 3\nf 1 2 4\nf 2 1 5\n");
  const ToolRun run = RunTvdtool({"import", path}, folder_.path());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(JsonChecker(run.out).Valid()) << run.out;
  EXPECT_NE(run.out.find("\"imported\": true"), std::string::npos) << run.out;
  EXPECT_NE(run.err.find("Warning: two or more halfedges are assigned to one halfedge\n"), std::string::npos)
      << run.err;
  EXPECT_EQ(run.out.find("Warning"), std::string::npos);
}

// Why an import past its budget was refused is said in the JSON's message and on standard error,
// naming the count and what bounded it.
TEST_F(TvdtoolStreams, ImportPastTheBudgetNamesWhatRanOutOnStandardError) {
  // One face of 4,000 corners instanced 749 times: 3 M corners in 749 faces, far more corners than
  // those faces may have.
  std::string positions, corners, scene = "<node>";
  for (int i = 0; i < 4000; ++i) {
    positions += std::to_string(i % 97) + " " + std::to_string(i / 97) + " 0 ";
    corners += std::to_string(i) + " ";
  }
  for (int i = 0; i < 749; ++i) scene += "<instance_geometry url=\"#g\"/>";
  scene += "</node>";
  const std::string path = Write(
      "ring.dae",
      "<?xml version=\"1.0\"?><COLLADA><library_geometries><geometry id=\"g\"><mesh><source id=\"p\"><float_array count=\"12000\">" +
          positions + "</float_array></source><vertices id=\"v\"><input semantic=\"POSITION\" source=\"#p\"/></vertices>"
          "<polylist count=\"1\"><input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/><vcount>4000</vcount><p>" + corners +
          "</p></polylist></mesh></geometry></library_geometries><library_visual_scenes><visual_scene>" + scene +
          "</visual_scene></library_visual_scenes></COLLADA>");
  const ToolRun run = RunTvdtool({"import", path}, folder_.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(JsonChecker(run.out).Valid()) << run.out;
  EXPECT_NE(run.out.find("モデルデータを読み込めませんでした\\u000aモデルが大きすぎます: 面の角の数が面の数 (749) に見合う上限 (355,992)"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(run.err, "import refused, the model's faces have too many corners: its face corners pass the import budget of 355992 for 749 faces: " +
                         path + "\n");
}

// File names are bytes and need not be UTF-8 (here Shift-JIS "テスト", as a Windows archive
// unpacks them): the program reads and writes the files so named, and its JSON, which holds UTF-8
// text only, shows the names in their display form.
TEST_F(TvdtoolStreams, NamesThatAreNotUtf8AreReadWrittenAndShown) {
  const std::string sjis = "\x83\x65\x83\x58\x83\x67";
  const std::string document = Write((sjis + ".tvd").c_str(), tvdtest::EncodeTvd(tvdtest::MakeTetraFile()));
  const ToolRun info = RunTvdtool({"info", document}, folder_.path());
  EXPECT_EQ(info.status, 0) << info.err;
  EXPECT_TRUE(JsonChecker(info.out).Valid()) << info.out;
  EXPECT_NE(info.out.find("\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88.tvd\""), std::string::npos) << info.out;  // テスト.tvd
  EXPECT_NE(info.out.find("\"result\": 0"), std::string::npos) << info.out;

  const std::string svg = (folder_.path() / (sjis + ".svg")).string();
  const ToolRun written = RunTvdtool({"svg", document, svg}, folder_.path());
  EXPECT_EQ(written.status, 0) << written.err;
  EXPECT_TRUE(std::filesystem::is_regular_file(svg));

  // A model so named, whose picture is named by its bytes in the material library.
  Write((sjis + ".tga").c_str(), std::string("\0\0\2\0\0\0\0\0\0\0\0\0\1\0\1\0\x18\x20\x10\x20\x30", 21));
  Write((sjis + ".mtl").c_str(), "newmtl skin\nmap_Kd " + sjis + ".tga\n");
  const std::string model = Write((sjis + ".obj").c_str(), "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 1\nusemtl skin\nf 1/1 2/2 3/3\n");
  const ToolRun imported = RunTvdtool({"import", model, "--unfold", (folder_.path() / (sjis + "2.tvd")).string()}, folder_.path());
  EXPECT_EQ(imported.status, 0) << imported.err;
  EXPECT_TRUE(JsonChecker(imported.out).Valid()) << imported.out;
  EXPECT_NE(imported.out.find("\"textures\": 1"), std::string::npos) << imported.out;
  EXPECT_TRUE(std::filesystem::is_regular_file(folder_.path() / (sjis + "2.tvd")));
}

// Every kind of bound an import is refused by, end to end: the count's own size, a size that
// follows the faces held, one that follows the size of the model files, and one that follows the
// machine's memory; each file refused before its model is built.
TEST_F(TvdtoolStreams, EveryRefusalSaysWhatBoundedIt) {
  // One triangle over `positions` positions (the rest unused), instanced by `ways` nodes in each of
  // `levels` levels.
  auto instanced = [](int positions, int levels, int ways) {
    std::string p;
    for (int i = 0; i < positions; ++i) p += std::to_string(i % 7) + " " + std::to_string(i / 7) + " " + std::to_string(i % 3) + " ";
    std::string library;
    for (int l = 0; l < levels; ++l) {
      library += "<node id=\"L" + std::to_string(l) + "\">";
      for (int w = 0; w < ways; ++w)
        library += "<node><matrix>1 0 0 " + std::to_string(w) + " 0 1 0 0 0 0 1 0 0 0 0 1</matrix><instance_node url=\"#L" +
                   std::to_string(l + 1) + "\"/></node>";
      library += "</node>";
    }
    library += "<node id=\"L" + std::to_string(levels) + "\"><instance_geometry url=\"#g\"/></node>";
    return tvtest::DaeWith(p, tvtest::DaeTriangles(1, "0 1 2"), "<node><instance_node url=\"#L0\"/></node>", library);
  };
  // A zip holding one file that says it is 100,000,000 bytes long.
  auto bomb = [] {
    const std::string name = "big.mqo", data = "Metasequoia Doc\n";
    std::string local, central, end;
    auto u16 = [](std::string& b, unsigned v) { b += static_cast<char>(v & 0xFF), b += static_cast<char>(v >> 8); };
    auto u32 = [&](std::string& b, std::uint32_t v) { u16(b, v & 0xFFFF), u16(b, v >> 16); };
    u32(local, 0x04034b50), u16(local, 20), u16(local, 0), u16(local, 0), u16(local, 0), u16(local, 0), u32(local, 0);
    u32(local, 100'000'000), u32(local, 100'000'000), u16(local, static_cast<unsigned>(name.size())), u16(local, 0);
    local += name + data;
    u32(central, 0x02014b50), u16(central, 20), u16(central, 20), u16(central, 0), u16(central, 0), u16(central, 0), u16(central, 0);
    u32(central, 0), u32(central, 100'000'000), u32(central, 100'000'000), u16(central, static_cast<unsigned>(name.size()));
    for (int i = 0; i < 4; ++i) u16(central, 0);
    u32(central, 0), u32(central, 0);
    central += name;
    u32(end, 0x06054b50), u16(end, 0), u16(end, 0), u16(end, 1), u16(end, 1);
    u32(end, static_cast<std::uint32_t>(central.size())), u32(end, static_cast<std::uint32_t>(local.size())), u16(end, 0);
    return local + central + end;
  };
  // The largest pictures kept whole (16384 x 8192), in files of some bytes, more of them than this
  // machine's memory holds, each named by a material of the library beside the model.
  ImportBudget road;
  const std::uint64_t picturePixels = 16384ull * 8192ull;
  const std::uint64_t pictures = road.size(ImportCount::TexturePixels) / picturePixels + 1;
  std::string library;
  for (std::uint64_t i = 0; i < pictures; ++i) {
    Write(("p" + std::to_string(i) + ".bmp").c_str(), tvtest::BmpFile(16384, 8192, 8, 1, {{0, 0, 0}}, std::string("\0\x01", 2)));
    library += "newmtl m" + std::to_string(i) + "\nmap_Kd p" + std::to_string(i) + ".bmp\n";
  }
  Write("pictures.mtl", library);
  std::string swatches;
  for (int i = 0; i <= 200'000; ++i) swatches += "newmtl m" + std::to_string(i) + "\n";
  Write("swatches.mtl", swatches);

  const struct {
    const char* name;
    std::string bytes;
    std::wstring line;     // the refusal's line under the generic message ("" to check `words` only)
    std::wstring words;    // words the line holds
    std::string console;   // how the console line starts
  } cases[] = {
      {"faces.dae", tvtest::DaeFanOut(6, 10), ImportBudgetRefusalLine(ImportCount::Faces, 1'000'000), L"",
       "import refused, the model is too large: its faces pass the import budget of 1000000"},
      {"vertices.dae", instanced(10000, 3, 8) /* 512 instances of 10,000 vertices */,
       ImportPerFaceRefusalLine(ImportCount::Vertices, 3'000'000 + 8 * 512, 512), L"",
       "import refused, the model's faces have too many vertices: its vertices pass the import budget of 3004096 for 512 faces"},
      {"names.dae", tvtest::DaeLongIdInstanced(30000, 1000),
       ImportPerFaceRefusalLine(ImportCount::NameBytes, (std::uint64_t{64} << 20) + 1024 * 2000, 2000), L"",
       "import refused, the model's instances copy too long names: its bytes of object names pass the import budget of 69156864 for 2000 faces"},
      {"work.dae", instanced(10, 6, 8) /* 262,144 instances of one triangle */, L"",
       L"モデルが大きすぎます: 読み込みにかかる処理の量が読み込める上限 (", "import refused, the model is too large: its steps of work pass the import budget of "},
      {"swatches.obj", "mtllib swatches.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl m0\nf 1 2 3\n",
       ImportBudgetRefusalLine(ImportCount::Materials, 200'000), L"", "import refused, the model is too large: its materials pass the import budget of 200000"},
      {"text.dae", std::string(8'000'000, '<'), ImportBudgetRefusalLine(ImportCount::TextBytes, (std::uint64_t{512} << 20) + 16 * 8'000'000, 8'000'000),
       L"", "import refused, the model is too large for its file: its bytes of text held pass the import budget of 664870912 for 8000000 bytes"},
      {"bomb.mqoz", bomb(), L"", L"圧縮ファイルから展開するデータの量がファイルの大きさ (",
       "import refused, the model is too large for its file: its bytes inflated from the archive pass the import budget of "},
      {"pictures.obj", "mtllib pictures.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 1\nusemtl m0\nf 1/1 2/2 3/3\n",
       road.RefusalLine(ImportCount::TexturePixels), L"テクスチャ画像の画素数が", "import refused, the model"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Write(c.name, c.bytes);
    const ToolRun run = RunTvdtool({"import", path}, folder_.path());
    EXPECT_EQ(run.status, 1);
    ASSERT_TRUE(JsonChecker(run.out).Valid()) << run.out;
    const std::size_t at = run.out.find("\"message\": \"");
    ASSERT_NE(at, std::string::npos) << run.out;
    const std::string message = run.out.substr(at + 12, run.out.find("\"\n", at) - at - 12);
    const std::string refused = "モデルデータを読み込めませんでした\\u000a";
    ASSERT_EQ(message.rfind(refused, 0), 0u) << message;
    const std::string line = message.substr(refused.size());
    if (!c.line.empty()) {
      EXPECT_EQ(line, WideToUtf8(c.line));
    }
    if (!c.words.empty()) {
      EXPECT_NE(line.find(WideToUtf8(c.words)), std::string::npos) << line;
    }
    EXPECT_EQ(run.err.rfind(c.console, 0), 0u) << run.err;
    EXPECT_EQ(run.err.substr(run.err.size() - path.size() - 3), ": " + path + "\n");
  }
}

TEST_F(TvdtoolStreams, ReadDocumentWritesOnlyItsJson) {
  const std::string path = Write("tetra.tvd", tvdtest::EncodeTvd(tvdtest::MakeTetraFile()));
  const ToolRun run = RunTvdtool({"info", path}, folder_.path());
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(JsonChecker(run.out).Valid()) << run.out;
  EXPECT_EQ(run.err, "");
}

}  // namespace
