#include "platform/output_file.h"

#include <gtest/gtest.h>

#include "testing/files.h"

namespace platform {
namespace {

TEST(OutputFileTest, AppendKeepsTruncateEmptiesAndFailuresShow) {
  testkit::WriteFile("out.txt", "old ");
  OutputFile f;
  ASSERT_TRUE(f.Open("OUT.TXT", OutputFile::Mode::Append));  // a system name: any case
  ASSERT_TRUE(f.Write("line\r\n", 6));
  EXPECT_TRUE(f.Close());
  EXPECT_EQ(testkit::ReadFile("out.txt"), "old line\r\n");

  ASSERT_TRUE(f.Open(".\\out.txt", OutputFile::Mode::Truncate));
  ASSERT_TRUE(f.Write("new", 3));
  f.Close();
  EXPECT_EQ(testkit::ReadFile("out.txt"), "new");

  // A write that does not fit (a full disk) fails rather than losing bytes silently.
  ASSERT_TRUE(f.Open("out.txt", OutputFile::Mode::Append));
  EXPECT_EQ(testkit::WithFileSizeLimit(8, [&] { return f.Write("0123456789", 10) ? 1 : 0; }), 0);
  f.Close();
  EXPECT_FALSE(f.Write("x", 1));
  EXPECT_FALSE(f.Open("no-such-folder\\out.txt", OutputFile::Mode::Append));
  EXPECT_FALSE(f.IsOpen());
}

}  // namespace
}  // namespace platform
