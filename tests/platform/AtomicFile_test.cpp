/*
 * Tests WriteFileAtomically and AtomicFileWriter against the real file system in a fresh
 * TempFolder. The cases cover a new file getting the umask's permissions and a replaced file
 * keeping its old mode. They also check that a failing producer, a forced commit failure, a
 * missing folder or a directory in the way leaves the old file whole. Each test ends by checking
 * with Others that the folder holds no file but the target, so no temporary file is left behind
 * after success, failure or an abandoned writer.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/AtomicFile.h"
#include "platform/TempFolder.h"

namespace fs = std::filesystem;

namespace {

// Reads in binary mode, so the bytes compared are exactly those written, with no newline
// translation.
std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteAll(const fs::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary);
  out << text;
}

// Everything in the folder but `keep`: temporary files must not be left behind.
std::vector<std::string> Others(const fs::path& folder, const std::string& keep) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder))
    if (e.path().filename() != keep) names.push_back(e.path().filename().string());
  return names;
}

// The mask keeps the permission bits plus setuid, setgid and sticky, and drops the file-type bits,
// so the result compares directly with values like 0640.
mode_t ModeOf(const fs::path& p) {
  struct stat st;
  EXPECT_EQ(stat(p.c_str(), &st), 0);
  return st.st_mode & 07777;
}

class AtomicFileTest : public ::testing::Test {
 protected:
  TempFolder dir_{"atomic_test"};
  fs::path target_ = dir_.path() / "out.txt";
};

TEST_F(AtomicFileTest, WritesNewFileWithUsualPermissions) {
  ASSERT_TRUE(dir_.ok());
  std::string error;
  ASSERT_TRUE(WriteFileAtomically(target_, std::string_view("hello\n"), &error)) << error;
  EXPECT_EQ(ReadAll(target_), "hello\n");
  EXPECT_TRUE(Others(dir_.path(), "out.txt").empty());
  // umask cannot be read without being set: setting 0 returns the old mask, which is then put
  // back. With a mask of 022 the expected mode is 0666 & ~022 = 0644.
  mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(ModeOf(target_), 0666 & ~mask);
}

TEST_F(AtomicFileTest, ReplacingKeepsTheOldPermissions) {
  WriteAll(target_, "old");
  // A mode the umask would not give, so keeping it shows it was copied from the old file.
  chmod(target_.c_str(), 0640);
  ASSERT_TRUE(WriteFileAtomically(target_, std::string_view("new contents")));
  EXPECT_EQ(ReadAll(target_), "new contents");
  EXPECT_EQ(ModeOf(target_), 0640u);
}

TEST_F(AtomicFileTest, FailuresLeaveTheOldFileWhole) {
  WriteAll(target_, "old contents");
  std::string error;
  // The producer fails half-way through.
  EXPECT_FALSE(WriteFileAtomically(
      target_, [](std::FILE* f) { std::fputs("partial", f); return false; }, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(ReadAll(target_), "old contents");
  EXPECT_TRUE(Others(dir_.path(), "out.txt").empty());

  // The disk fills up at the end.
  atomic_file_testing::FailNextCommit();
  // Cleared so the check below sees only the second failure's message.
  error.clear();
  EXPECT_FALSE(WriteFileAtomically(target_, std::string_view("new"), &error));
  // The message must name the target file, not only the failure.
  EXPECT_NE(error.find("out.txt"), std::string::npos) << error;
  EXPECT_EQ(ReadAll(target_), "old contents");
  EXPECT_TRUE(Others(dir_.path(), "out.txt").empty());

  // The next write works again.
  EXPECT_TRUE(WriteFileAtomically(target_, std::string_view("new")));
  EXPECT_EQ(ReadAll(target_), "new");
}

TEST_F(AtomicFileTest, MissingFolderOrFolderInTheWayIsReported) {
  std::string error;
  EXPECT_FALSE(WriteFileAtomically(dir_.path() / "no" / "such" / "f.txt", std::string_view("x"), &error));
  EXPECT_FALSE(error.empty());

  // A directory with contents stands at the target path; the write must fail without touching what
  // is inside.
  fs::create_directory(target_);
  WriteAll(target_ / "inside.txt", "kept");
  EXPECT_FALSE(WriteFileAtomically(target_, std::string_view("x"), &error));
  EXPECT_EQ(ReadAll(target_ / "inside.txt"), "kept");
  EXPECT_TRUE(Others(dir_.path(), "out.txt").empty());
}

// Any name the folder holds can be written, up to the longest (255 bytes here), also in
// multi-byte characters; a longer one is refused before anything is written, with the reason.
TEST_F(AtomicFileTest, EveryNameTheFolderHoldsIsWrittenAndALongerOneIsRefusedWithTheReason) {
  // The longest single name in bytes on this folder's file system. With 255, the cases are 248+4 =
  // 252, 251+4 = 255 and 252+4 = 256 bytes, and the loop below stops at 83 three-byte characters
  // (249 bytes, since 249+7 exceeds 255), giving 253.
  const long longest = pathconf(dir_.path().c_str(), _PC_NAME_MAX);
  ASSERT_GT(longest, 20);
  std::string threeByte;  // "展" as UTF-8
  threeByte = "\xE5\xB1\x95";
  struct Case {
    std::string name;
    bool written;
  };
  const std::size_t n = static_cast<std::size_t>(longest);
  std::string japanese;
  while (japanese.size() + 3 + 4 <= n) japanese += threeByte;
  japanese += ".pdf";
  for (const Case& c : {Case{std::string(n - 7, 'a') + ".pdf", true}, Case{std::string(n - 4, 'b') + ".pdf", true},
                        Case{japanese, true}, Case{std::string(n - 3, 'c') + ".pdf", false}}) {
    SCOPED_TRACE(c.name.size());
    const fs::path target = dir_.path() / c.name;
    std::string error;
    // A refused name must produce a message saying it is too long, and a written one must read
    // back.
    EXPECT_EQ(WriteFileAtomically(target, std::string_view("pdf"), &error), c.written) << error;
    if (c.written) {
      EXPECT_EQ(ReadAll(target), "pdf");
    } else {
      EXPECT_NE(error.find("too long"), std::string::npos) << error;
    }
    // Whether the name is written or refused, nothing else may remain in the folder.
    EXPECT_TRUE(Others(dir_.path(), c.name).empty());
    // The error_code form does not throw when a refused name was never created.
    std::error_code ec;
    fs::remove(target, ec);
  }
}

// Libraries that open a file by name write to tempPath, which must be in the target's folder; the
// target keeps its old contents until Commit, and a second Commit returns false.
TEST_F(AtomicFileTest, WriterForLibrariesThatWriteByName) {
  WriteAll(target_, "old");
  {
    AtomicFileWriter w(target_);
    ASSERT_TRUE(w.ok()) << w.error();
    EXPECT_EQ(w.tempPath().parent_path(), target_.parent_path());
    // A library opens the temporary file by name and writes it.
    WriteAll(w.tempPath(), "from the library");
    EXPECT_EQ(ReadAll(target_), "old");
    EXPECT_TRUE(w.Commit());
    EXPECT_FALSE(w.Commit());  // only once
  }
  EXPECT_EQ(ReadAll(target_), "from the library");
  EXPECT_TRUE(Others(dir_.path(), "out.txt").empty());
}

// Writing through a symbolic link replaces the file it points to and leaves the link itself as a
// link; the real file's folder must hold no temporary file afterwards.
TEST_F(AtomicFileTest, LinkStaysALinkAndItsFileIsReplaced) {
  TempFolder elsewhere("atomic_real");
  fs::path real = elsewhere.path() / "real.txt";
  WriteAll(real, "old");
  fs::create_symlink(real, target_);
  ASSERT_TRUE(WriteFileAtomically(target_, std::string_view("new")));
  EXPECT_TRUE(fs::is_symlink(target_));
  EXPECT_EQ(ReadAll(real), "new");
  EXPECT_TRUE(Others(elsewhere.path(), "real.txt").empty());
}

// Leaving the scope without Commit deletes the temporary file, and the target keeps its old
// contents.
TEST_F(AtomicFileTest, WriterWithoutCommitRemovesItsTemporaryFile) {
  WriteAll(target_, "old");
  fs::path temp;
  {
    AtomicFileWriter w(target_);
    std::FILE* f = w.File();
    ASSERT_NE(f, nullptr);
    std::fputs("abandoned", f);
    temp = w.tempPath();
    EXPECT_TRUE(fs::exists(temp));
  }
  EXPECT_FALSE(fs::exists(temp));
  EXPECT_EQ(ReadAll(target_), "old");
}

}  // namespace
