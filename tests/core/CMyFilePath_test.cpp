/*
 * Checks the CMyFilePath helpers against tables of Windows-style, Linux-style and mixed paths:
 * splitting a path into folder, name and extension, joining and relating paths as text, and
 * finding the program's and data folders. The later tests build real files under TempFolder
 * objects. They set times, permissions and symbolic links with POSIX calls, then ask CMyFilePath
 * about those files. Paths pass between std::filesystem and the wide strings CMyFilePath takes
 * through the UTF-8 conversions of codepage.h.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "core/CMyFilePath.h"
#include "platform/TempFolder.h"
#include "platform/codepage.h"

namespace fs = std::filesystem;

namespace {

// Turns a filesystem path into the wide string that CMyFilePath calls take, by way of its UTF-8
// text.
std::wstring W(const fs::path& p) { return Utf8ToWide(p.string()); }

struct SplitCase {
  std::wstring path, folder, ext, name;
};

TEST(CMyFilePath, SplitsWindowsAndLinuxPaths) {
  // The folder keeps its trailing separator of either kind. The extension keeps its dot and comes
  // only from a dot after the last separator, so 'a.b\\c' has none and 'c.tar.gz' splits into
  // 'c.tar' and '.gz'. A drive prefix with no separator ('C:file.txt') counts as the folder, and a
  // path that ends in a separator has an empty name.
  const SplitCase cases[] = {
      {L"C:\\a\\b\\c.txt", L"C:\\a\\b\\", L".txt", L"c"},
      {L"/home/u/doc.tvd", L"/home/u/", L".tvd", L"doc"},
      {L"dir/sub\\file.TVD", L"dir/sub\\", L".TVD", L"file"},  // both separators in one path
      {L"a.b\\c", L"a.b\\", L"", L"c"},
      {L"a.b/c", L"a.b/", L"", L"c"},
      {L"c.tar.gz", L"", L".gz", L"c.tar"},
      {L"C:file.txt", L"C:", L".txt", L"file"},
      {L"noext", L"", L"", L"noext"},
      {L"/folder/", L"/folder/", L"", L""},
      {L"", L"", L"", L""},
      {L"/日本語/パーツ.tvd", L"/日本語/", L".tvd", L"パーツ"},
  };
  for (const auto& c : cases) {
    // SCOPED_TRACE takes narrow text, so the wide path is shown as UTF-8, and a failure names its
    // row, including the non-ASCII one.
    SCOPED_TRACE(WideToUtf8(c.path));
    EXPECT_EQ(CMyFilePath::GetFolder(c.path), c.folder);
    EXPECT_EQ(CMyFilePath::GetExtension(c.path), c.ext);
    EXPECT_EQ(CMyFilePath::GetNameWithoutExtension(c.path), c.name);
  }
  // No 255-character limits.
  std::wstring longName(600, L'n');
  // The folder is '/' plus 300 'd' plus '/', which is 302 characters, and the 600-character name
  // must come back whole.
  std::wstring longPath = L"/" + std::wstring(300, L'd') + L"/" + longName + L".tvd";
  EXPECT_EQ(CMyFilePath::GetNameWithoutExtension(longPath), longName);
  EXPECT_EQ(CMyFilePath::GetFolder(longPath).size(), 302u);
}

// The program's data is found beside it (a build folder), then in the share folder beside its
// bin folder (an installed copy), and a name found nowhere stays beside the program.
TEST(CMyFilePath, DataFoldersBesideTheProgramThenInstalled) {
  // The first entry must be the program's folder exactly. The second is built as the program
  // folder plus '../share/…/' and normalised lexically, so '..' is folded away as text, without
  // asking the disk.
  const std::wstring program = CMyFilePath::GetModuleFolder();
  const auto folders = CMyFilePath::GetDataFolders();
  ASSERT_GE(folders.size(), 2u);
  EXPECT_EQ(folders[0], program);
  const std::filesystem::path share =
      (std::filesystem::path(WideToUtf8(program)) / ".." / "share" / "tavelund-viewer" / "").lexically_normal();
  EXPECT_EQ(folders[1], Utf8ToWide(share.string()));
  for (const std::wstring& f : folders) EXPECT_EQ(f.back(), L'/');
  // A name found in no folder falls back to the program's folder with '/' appended, whether or not
  // it exists there.
  EXPECT_EQ(CMyFilePath::FindDataFolder(L"no_such_data_folder"), program + L"no_such_data_folder/");
  // The process id keeps the folder name apart between runs. The folder is made beside the program
  // so that the first place searched finds it, and it is removed afterwards.
  const std::wstring name = L"data_folder_test_" + std::to_wstring(::getpid());
  std::filesystem::create_directory(WideToUtf8(program + name));
  EXPECT_EQ(CMyFilePath::FindDataFolder(name), program + name + L"/");
  std::filesystem::remove(WideToUtf8(program + name));
}

// The join is pure text. A base ending in a separator gets the path appended. A base naming a file
// ('file.txt', 'bin') loses that last part first. '..' is kept unresolved. An absolute path (drive
// letter, '/' or a leading '\\') replaces the base.
TEST(CMyFilePath, MakeAbsoluteJoinsAsText) {
  struct Case {
    std::wstring base, path, result;
  } cases[] = {
      {L"C:\\p\\q\\", L"sample_data\\", L"C:\\p\\q\\sample_data\\"},
      {L"C:\\p\\q\\", L"D:\\x", L"D:\\x"},
      {L"C:\\p\\file.txt", L"..\\y", L"C:\\p\\..\\y"},
      {L"/opt/tv/", L"sample_data/", L"/opt/tv/sample_data/"},
      {L"/opt/tv/bin", L"../viewer/v", L"/opt/tv/../viewer/v"},
      {L"/opt/tv/", L"/etc/x", L"/etc/x"},
      {L"/opt/tv/", L"\\share\\x", L"\\share\\x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.base + L" + " + c.path));
    EXPECT_EQ(CMyFilePath::MakeAbsolute(c.base, c.path), c.result);
  }
  EXPECT_TRUE(CMyFilePath::IsAbsolutePath(L"/x"));
  EXPECT_TRUE(CMyFilePath::IsAbsolutePath(L"c:\\x"));
  EXPECT_TRUE(CMyFilePath::IsAbsolutePath(L"\\x"));
  EXPECT_FALSE(CMyFilePath::IsAbsolutePath(L"x/y"));
  EXPECT_FALSE(CMyFilePath::IsAbsolutePath(L""));
}

// The result starts from the folder of the first path. For example, '/a/b/doc.tvd' to
// '/a/c/d/tex.png' shares '/a/', climbs out of 'b' once and gives '../c/d/tex.png'. Windows-style
// paths compare without case and keep '\\'. Different drives or a relative start give an empty
// string.
TEST(CMyFilePath, MakeRelative) {
  struct Case {
    std::wstring from, to, result;
  } cases[] = {
      {L"/a/b/doc.tvd", L"/a/b/tex.png", L"./tex.png"},
      {L"/a/b/doc.tvd", L"/a/c/d/tex.png", L"../c/d/tex.png"},
      {L"/a/b/doc.tvd", L"/a/b/img/tex.png", L"./img/tex.png"},
      {L"C:\\a\\b\\x.txt", L"c:\\A\\y.txt", L"..\\y.txt"},
      {L"C:\\a\\x.txt", L"D:\\a\\y.txt", L""},
      {L"rel/x.txt", L"/a/y.txt", L""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.from + L" -> " + c.to));
    EXPECT_EQ(CMyFilePath::MakeRelative(c.from, c.to), c.result);
  }
}

// Folder plus name plus extension must rebuild the module path exactly, so splitting it loses
// nothing.
TEST(CMyFilePath, ProgramAndTemporaryFolders) {
  std::wstring module = CMyFilePath::GetModulePath();
  ASSERT_FALSE(module.empty());
  EXPECT_TRUE(CMyFilePath::FileExists(module));
  std::wstring folder = CMyFilePath::GetModuleFolder();
  EXPECT_EQ(folder.back(), L'/');
  EXPECT_EQ(folder + CMyFilePath::GetNameWithoutExtension(module) + CMyFilePath::GetExtension(module), module);
  std::wstring temp = CMyFilePath::GetTempFolder();
  EXPECT_EQ(temp.back(), L'/');
  EXPECT_TRUE(CMyFilePath::FileExists(temp));
  EXPECT_TRUE(CMyFilePath::IsInTempFolder(temp + L"some_file.tmp"));
  EXPECT_FALSE(CMyFilePath::IsInTempFolder(folder + L"x"));
}

TEST(CMyFilePath, ExistenceAndTimeAcceptWindowsSeparators) {
  TempFolder dir("tv_path_");
  fs::create_directory(dir.path() / "sub");
  fs::path file = dir.path() / "sub" / "f.txt";
  std::ofstream(file) << "x";
  // Access and modification times are both set to a fixed second count, so GetModifiedTime can be
  // checked against an exact value.
  timespec times[2] = {{1234567890, 0}, {1234567890, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);

  // The same file spelled with backslashes after the real folder must give the same answers as the
  // native spelling.
  std::wstring windowsStyle = W(dir.path()) + L"\\sub\\f.txt";
  EXPECT_TRUE(CMyFilePath::FileExists(W(file)));
  EXPECT_TRUE(CMyFilePath::FileExists(windowsStyle));
  EXPECT_EQ(CMyFilePath::GetModifiedTime(W(file)), 1234567890);
  EXPECT_EQ(CMyFilePath::GetModifiedTime(windowsStyle), 1234567890);
  EXPECT_FALSE(CMyFilePath::FileExists(W(dir.path() / "missing")));
  // A missing file reports time 0 instead of failing.
  EXPECT_EQ(CMyFilePath::GetModifiedTime(W(dir.path() / "missing")), 0);
  EXPECT_FALSE(CMyFilePath::FileExists(L""));
  EXPECT_EQ(CMyFilePath::ToNativePath(L"a\\b/c"), L"a/b/c");
}

// The tree holds a read-only file and symbolic links to a folder and a file outside it.
// DeleteFolder must remove all of it without following either link, so the outside file survives.
// The parent's mode is compared before and after the call.
TEST(CMyFilePath, DeleteFolderStaysInsideTheTree) {
  TempFolder outside("tv_outside_");
  std::ofstream(outside.path() / "keep.txt") << "keep";
  TempFolder dir("tv_path_");
  fs::path tree = dir.path() / "tree";
  fs::create_directories(tree / "a" / "b");
  std::ofstream(tree / "a" / "b" / "ro.txt") << "x";
  chmod((tree / "a" / "b" / "ro.txt").c_str(), 0444);
  fs::create_directory_symlink(outside.path(), tree / "a" / "out");
  fs::create_symlink(outside.path() / "keep.txt", tree / "keep_link");
  struct stat before;
  ASSERT_EQ(stat(dir.path().c_str(), &before), 0);

  // Given in Windows style.
  EXPECT_TRUE(CMyFilePath::DeleteFolder(W(dir.path()) + L"\\tree"));
  EXPECT_FALSE(fs::exists(tree));
  EXPECT_TRUE(fs::exists(outside.path() / "keep.txt"));
  struct stat after;
  ASSERT_EQ(stat(dir.path().c_str(), &after), 0);
  EXPECT_EQ(after.st_mode, before.st_mode);  // the parent is not touched

  std::ofstream(dir.path() / "plain.txt") << "x";
  // A plain file or a missing path is refused with false, and the file stays.
  EXPECT_FALSE(CMyFilePath::DeleteFolder(W(dir.path() / "plain.txt")));
  EXPECT_TRUE(fs::exists(dir.path() / "plain.txt"));
  EXPECT_FALSE(CMyFilePath::DeleteFolder(W(dir.path() / "missing")));
}

}  // namespace
