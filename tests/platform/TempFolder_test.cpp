/*
 * Exercises TempFolder, which creates a folder with the given name prefix under SystemTempFolder,
 * readable only by its owner, and deletes it with everything inside when destroyed or when Remove
 * is called. It also tests RemoveFolderTree, which deletes a symlink without touching its target
 * and refuses anything that is not a real folder.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "platform/TempFolder.h"

namespace fs = std::filesystem;

namespace {

// The temporary stream is closed at the end of the statement, so the file is complete before the
// next line runs.
void Touch(const fs::path& p, const char* text = "x") { std::ofstream(p) << text; }

TEST(TempFolder, PrivateFolderRemovedWithItsContents) {
  fs::path where;
  {
    TempFolder t("tv_tf_");
    ASSERT_TRUE(t.ok());
    where = t.path();
    EXPECT_EQ(where.parent_path(), SystemTempFolder());
    EXPECT_EQ(where.filename().string().rfind("tv_tf_", 0), 0u);
    struct stat st;
    ASSERT_EQ(stat(where.c_str(), &st), 0);
    // Only the permission bits are compared, so file-type bits in st_mode cannot fail the check.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // Read-only files and a read-only folder deep inside.
    fs::create_directories(where / "a" / "b");
    Touch(where / "a" / "b" / "f.txt");
    Touch(where / "ro.txt");
    chmod((where / "ro.txt").c_str(), 0444);
    // The destructor must still delete f.txt inside this 0555 folder and the 0444 file beside it.
    chmod((where / "a" / "b").c_str(), 0555);
  }
  // Checked after the scope closes: the destructor, not an explicit Remove, deleted the tree.
  EXPECT_FALSE(fs::exists(where));
}

// Whatever the tree holds (folders many levels deep and many side by side, files, links, a FIFO),
// the removal takes it all in one walk.
TEST(TempFolder, RemovesWideAndDeepTreesOfEveryKind) {
  fs::path where;
  {
    TempFolder t("tv_tf_");
    ASSERT_TRUE(t.ok());
    where = t.path();
    fs::path deep = where;
    for (int i = 0; i < 64; ++i) {
      deep /= "d";
      fs::create_directory(deep);
      Touch(deep / "f");
    }
    for (int i = 0; i < 300; ++i) {
      const fs::path side = where / ("w" + std::to_string(i));
      fs::create_directory(side);
      Touch(side / "f");
    }
    ASSERT_EQ(mkfifo((where / "w7" / "fifo").c_str(), 0600), 0);
    fs::create_symlink(where / "w0", where / "w1" / "link");
    fs::create_symlink(where / "w2" / "f", where / "w3" / "file_link");
  }
  EXPECT_FALSE(fs::exists(where));
}

TEST(TempFolder, MovedFolderIsRemovedOnce) {
  TempFolder a("tv_tf_");
  fs::path where = a.path();
  TempFolder b(std::move(a));
  // The moved-from folder reports not ok, so only b owns the folder and it is removed once.
  EXPECT_FALSE(a.ok());
  EXPECT_EQ(b.path(), where);
  EXPECT_TRUE(fs::exists(where));
  EXPECT_TRUE(b.Remove());
  EXPECT_FALSE(fs::exists(where));
}

TEST(TempFolder, RemovalNeverFollowsLinksOutOfTheTree) {
  TempFolder outside("tv_outside_");
  Touch(outside.path() / "precious.txt", "keep me");
  fs::create_directory(outside.path() / "dir");
  Touch(outside.path() / "dir" / "inner.txt");

  TempFolder tree("tv_tree_");
  fs::create_directory(tree.path() / "sub");
  fs::create_symlink(outside.path() / "dir", tree.path() / "sub" / "link_to_dir");
  fs::create_symlink(outside.path() / "precious.txt", tree.path() / "link_to_file");
  fs::create_symlink(tree.path() / "nowhere", tree.path() / "dangling");

  // Each link must be deleted as a link, leaving its target outside the tree intact.
  EXPECT_TRUE(RemoveFolderTree(tree.path()));
  EXPECT_FALSE(fs::exists(tree.path()));
  EXPECT_TRUE(fs::exists(outside.path() / "precious.txt"));
  EXPECT_TRUE(fs::exists(outside.path() / "dir" / "inner.txt"));
}

TEST(TempFolder, RemoveFolderTreeRefusesWhatIsNotAFolder) {
  TempFolder t("tv_tf_");
  Touch(t.path() / "file.txt");
  fs::create_directory(t.path() / "real");
  Touch(t.path() / "real" / "inner.txt");
  fs::create_directory_symlink(t.path() / "real", t.path() / "link");

  EXPECT_FALSE(RemoveFolderTree(t.path() / "file.txt"));
  EXPECT_TRUE(fs::exists(t.path() / "file.txt"));
  // A link to a folder, with or without a trailing slash, is left alone with its target.
  EXPECT_FALSE(RemoveFolderTree(t.path() / "link"));
  // A trailing slash makes path lookup resolve the link, so the refusal must hold for this
  // spelling too.
  EXPECT_FALSE(RemoveFolderTree((t.path() / "link").string() + "/"));
  EXPECT_TRUE(fs::exists(t.path() / "real" / "inner.txt"));
  EXPECT_FALSE(RemoveFolderTree(t.path() / "missing"));
  EXPECT_FALSE(RemoveFolderTree(""));
}

}  // namespace
