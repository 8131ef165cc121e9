// Documents are read from regular files only: a FIFO, a folder or a link to a device gives the
// failure result at once instead of blocking or reading for ever.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "core/PMdoc.h"
#include "core/mesh/PMmodel.h"
#include "docformat/OpenTvdFile.h"
#include "platform/TempFolder.h"
#include "platform/codepage.h"
#include "support/DocBuilder.h"

namespace {

TEST(ReadRegularFilesOnly, OtherFileTypesFailAtOnce) {
  TempFolder folder("regular_only");
  const auto fifo = folder.path() / "pipe.tvd";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const auto dir = folder.path() / "dir.tvd";
  std::filesystem::create_directory(dir);
  const auto zero = folder.path() / "zero.tvd";
  std::filesystem::create_symlink("/dev/zero", zero);
  for (const auto& p : {fifo, dir, zero}) {
    auto doc = tvtest::MakeDocument();
    int kind = -1;
    EXPECT_EQ(OpenTvdFile(Utf8ToWide(p.string()), doc.get(), false, kind), 1) << p;
    EXPECT_EQ(kind, -1) << "no reader ran";
    EXPECT_TRUE(doc->model->objects.empty());
  }
}

}  // namespace
