/*
 * Tests check how system paths are resolved: '\' becomes '/', existing components are matched
 * without regard to case, and new components keep the spelling given. They also cover wildcard
 * searches, folder creation through spellings that already exist, copying with and without
 * overwrite, appending, removal and birth times. The last test checks the Windows-1252 conversion
 * both ways. All names are relative to the current directory, so each test builds the entries it
 * needs first.
 */
#include "platform/paths.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>

#include "platform/codepage.h"
#include "testing/files.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

TEST(PathsTest, WindowsPathsMatchExistingEntriesWithoutRegardToCase) {
  fs::create_directories("Saida/QM510");
  fs::create_directories("temp/qm510/mfd");
  testkit::WriteFile("temp/qm510/mfd/mfd1.bin", "x");
  // A trailing '\' survives as '/', a doubled separator collapses because empty components are
  // skipped, and the empty path resolves to ".".
  const std::pair<const char*, const char*> cases[] = {
      {".\\saida\\", "./Saida/"},
      {".\\SAIDA\\qm510\\Novo.txt", "./Saida/QM510/Novo.txt"},  // new names keep their spelling
      {".\\temp\\QM510\\MFD\\MFD1.BIN", "./temp/qm510/mfd/mfd1.bin"},
      {"temp\\\\qm510", "temp/qm510"},
      {"", "."},
  };
  for (const auto& [system, linux] : cases) EXPECT_EQ(ResolvePath(system), linux) << system;
  EXPECT_TRUE(FileExists(".\\TEMP\\qm510\\mfd\\Mfd1.Bin"));
  EXPECT_TRUE(FolderExists(".\\saida"));
  // FileExists asks for a regular file, so a folder counts for FolderExists but not for
  // FileExists.
  EXPECT_FALSE(FileExists(".\\saida"));
}

TEST(PathsTest, FileSearchWithWindowsWildcards) {
  // The folder "[a]" checks that the folder part is escaped for glob, and the file ".oculto"
  // checks that '*' and '?' may match a leading dot.
  fs::create_directories("Resp/[a]");
  testkit::WriteFile("Resp/IntPos.001", "x");
  testkit::WriteFile("Resp/[a]/.oculto", "x");
  // A name without wildcards needs one existing entry, so "intpos.0" fails. "resp\" has an empty
  // last component and is false. "resp\a\*" fails because "[a]" is a literal name, not a character
  // class.
  const std::pair<const char*, bool> cases[] = {
      {".\\resp\\INTPOS.001", true},
      {".\\RESP\\intpos.*", true},
      {"resp/?NTPOS.00?", true},
      {"resp\\intpos.0", false},
      {"resp\\*.002", false},
      {"resp\\[a]\\*", true},  // '[' is a plain character, and names may start with '.'
      {"resp\\[a]\\?oculto", true},
      {"resp\\a\\*", false},
      {"resp\\", false},
      {"", false},
      {"falta\\*", false},
  };
  for (const auto& [pattern, found] : cases) EXPECT_EQ(AnyFileMatches(pattern), found) << pattern;
}

TEST(PathsTest, CreatesFoldersThroughExistingSpellingsAndCopies) {
  fs::create_directories("Saida");
  // The existing "Saida" takes the place of "saida", so no second folder is made, and the trailing
  // separator adds no component.
  ASSERT_TRUE(CreateFolders(".\\saida\\QM510\\12345678\\"));
  EXPECT_TRUE(fs::is_directory("Saida/QM510/12345678"));
  EXPECT_FALSE(fs::exists("saida"));
  testkit::WriteFile("blocker", "");
  // "blocker" is a file, so the folder can neither be created there nor found there, and the call
  // stops with false.
  EXPECT_FALSE(CreateFolders(".\\blocker\\sub"));

  testkit::WriteFile("a.txt", "one");
  EXPECT_TRUE(CopyFileTo(".\\A.TXT", ".\\saida\\b.txt"));
  EXPECT_EQ(testkit::ReadFile("Saida/b.txt"), "one");
  testkit::WriteFile("a.txt", "two");
  // Without overwrite, the target found as "Saida/b.txt" already exists, so the copy is refused
  // and the old content stays.
  EXPECT_FALSE(CopyFileTo("a.txt", "Saida\\B.TXT", false));
  EXPECT_EQ(testkit::ReadFile("Saida/b.txt"), "one");
  EXPECT_TRUE(CopyFileTo("a.txt", "Saida\\B.TXT"));
  EXPECT_EQ(testkit::ReadFile("Saida/b.txt"), "two");
  EXPECT_FALSE(CopyFileTo("missing.txt", "c.txt"));
  // Appending: onto a file's end, a missing target made, a missing source a failure.
  EXPECT_TRUE(AppendFileTo("a.txt", "Saida\\B.TXT"));
  // The target is positioned at its end before copying, so the second copy follows the first
  // instead of replacing it.
  EXPECT_EQ(testkit::ReadFile("Saida/b.txt"), "twotwo");
  EXPECT_TRUE(AppendFileTo("A.TXT", "novo.txt"));
  EXPECT_EQ(testkit::ReadFile("novo.txt"), "two");
  // The target is opened without truncation before the missing source is noticed, so its content
  // stays unchanged.
  EXPECT_FALSE(AppendFileTo("missing.txt", "novo.txt"));
  EXPECT_EQ(testkit::ReadFile("novo.txt"), "two");
  EXPECT_TRUE(RemoveFile(".\\SAIDA\\B.txt"));
  // Nothing is left to remove the second time, so the call reports false.
  EXPECT_FALSE(RemoveFile(".\\SAIDA\\B.txt"));
}

TEST(PathsTest, CreationTimeWhereTheFileSystemKeepsOne) {
  EXPECT_FALSE(platform::FileCreationTime("nenhum.bin").has_value());
  testkit::WriteFile("Novo.bin", "x");
  const auto antes = std::chrono::system_clock::now() - std::chrono::minutes(1);
  // Through the case-insensitive match too; a file system without birth times gives none.
  if (const std::optional<int64_t> t = platform::FileCreationTime("NOVO.BIN")) {
    // The birth time only has to fall no earlier than a minute before the file was written.
    EXPECT_GE(*t, std::chrono::system_clock::to_time_t(antes));
  }
}

TEST(CodepageTest, RoundTripsWindows1252) {
  std::string all;
  // Each byte value from 1 to 255 must come back unchanged after going to UTF-8 and back.
  for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
  EXPECT_EQ(Utf8ToCp1252(Cp1252ToUtf8(all)), all);
  EXPECT_EQ(Cp1252ToUtf8("VERSÃO \x80"), "VERS\xC3\x83O \xE2\x82\xAC");
  const std::pair<const char*, const char*> bad[] = {
      {"\xE4\xB8\xAD", "?"},          // outside Windows-1252
      {"a\xC3", "a?"},                // cut short
      {"\xC0\x80", "?"},              // overlong NUL
      {"\xE0\x81\x81", "?"},          // overlong 'A'
      {"\xFF", "?"},
  };
  for (const auto& [utf8, cp] : bad) EXPECT_EQ(Utf8ToCp1252(utf8), cp) << utf8;
}

}  // namespace
}  // namespace platform
