#include "platform/console.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/dynlib.h"
#include "platform/msgbox.h"
#include "platform/sysstring.h"
#include "testing/scoped_env.h"

namespace platform {
namespace {

TEST(ConsoleTest, AttributeBitsBecomeAnsiColours) {
  const std::pair<uint16_t, const char*> cases[] = {
      {0x07, "\x1b[0m"},         // the Windows console's own colours: the terminal's own
      {0x08, "\x1b[0;90;49m"},   // dark grey on black: the terminal's background
      {0x0C, "\x1b[0;91;49m"},   // bright red (Windows bit 4 is ANSI red)
      {0x0A, "\x1b[0;92;49m"},   // bright green
      {0x01, "\x1b[0;34;49m"},   // blue
      {0x0E, "\x1b[0;93;49m"},   // yellow = red + green
      {0x1F, "\x1b[0;97;44m"},   // bright white on blue
      {0xE0, "\x1b[0;30;103m"},  // black on bright yellow
  };
  for (const auto& [attributes, ansi] : cases) EXPECT_EQ(AnsiForAttributes(attributes), ansi) << attributes;
}

TEST(ConsoleTest, TextInTheTerminalsCodeSet) {
  const struct {
    const char* codeset;
    const char* expected;
  } cases[] = {
      {"UTF-8", "inv\xC3\xA1lido \xE2\x82\xAC"},
      {"utf8", "inv\xC3\xA1lido \xE2\x82\xAC"},
      {"ANSI_X3.4-1968", "inv\xC3\xA1lido \xE2\x82\xAC"},  // the C locale: terminals speak UTF-8
      {"", "inv\xC3\xA1lido \xE2\x82\xAC"},
      {"ISO-8859-1", "inv\xE1lido EUR"},                   // no euro sign there
      {"ISO-8859-15", "inv\xE1lido \xA4"},
      {"NO-SUCH-CODESET", "inv\xC3\xA1lido \xE2\x82\xAC"},
  };
  for (const auto& c : cases) EXPECT_EQ(TextForCodeset("inválido €", c.codeset), c.expected) << c.codeset;
  EXPECT_EQ(TextForCodeset("a\x81" "b", "ISO-8859-1"), "a?b");  // a byte Windows-1252 leaves undefined
}

// A path as the system gives it, in the locale's code set, becomes the system's own text.
TEST(ConsoleTest, NamesFromTheSystemBecomeWindows1252) {
  const testkit::ScopedEnv utf8("LC_ALL", "C.UTF-8");
  EXPECT_EQ(Cp1252FromLocale("/opt/pasta com espa\xC3\xA7o e a\xC3\xA7\xC3\xA3o"), "/opt/pasta com espaço e ação");
  EXPECT_EQ(Cp1252FromLocale("\xE2\x82\xAC \xE4\xB8\xAD"), "€ ?");  // a character the code page lacks
}

std::string Contents(FILE* f) {
  std::fflush(f);
  std::rewind(f);
  std::string out;
  for (int c; (c = std::fgetc(f)) != EOF;) out += static_cast<char>(c);
  return out;
}

TEST(ConsoleTest, PlainOffTerminalColouredWhenForcedAlwaysUtf8) {
  const testkit::ScopedEnv utf8("LC_ALL", "C.UTF-8");  // whatever the caller's locale
  FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  Console plain(f);
  EXPECT_FALSE(plain.colours());  // a file is not a terminal
  plain.SetAttributes(0x0C);
  plain.Write("VERSÃO", 0x0A);  // Windows-1252 bytes in, UTF-8 out
  plain.WriteLine(" ok");
  EXPECT_EQ(Contents(f), "VERS\xC3\x83O ok\n");
  std::fclose(f);

  f = std::tmpfile();
  Console coloured(f);
  coloured.ForceColours(true);
  coloured.Write("Erro", 0x0C);
  coloured.SetAttributes(0x0E);
  coloured.Write("aviso");
  coloured.Write("!", 0x0C);  // back to the colour set before
  coloured.ResetAttributes();
  coloured.ResetAttributes();  // nothing to reset twice
  EXPECT_EQ(Contents(f), "\x1b[0;91;49mErro\x1b[0m\x1b[0;93;49maviso\x1b[0;91;49m!\x1b[0;93;49m\x1b[0m");
  std::fclose(f);
}

TEST(MessageBoxTest, DefaultWritesToStandardErrorAndHandlerTakesOver) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(ShowMessageBox("Erro ao carregar 'KestroD.so' (1)", "Ordalix", kMbOk | kMbIconError), kIdOk);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Ordalix: Erro ao carregar 'KestroD.so' (1)\n");

  std::string seenText, seenCaption;
  unsigned seenFlags = 0;
  SetMessageBoxHandler([&](std::string_view text, std::string_view caption, unsigned flags) {
    seenText = text;
    seenCaption = caption;
    seenFlags = flags;
    return kIdNo;
  });
  EXPECT_EQ(ShowMessageBox("Confirma a operação?", "Quadrel", kMbYesNo | kMbIconQuestion), kIdNo);
  EXPECT_EQ(seenText, "Confirma a operação?");  // passed on as Windows-1252 bytes
  EXPECT_EQ(seenCaption, "Quadrel");
  EXPECT_EQ(seenFlags, kMbYesNo | kMbIconQuestion);
  SetMessageBoxHandler(nullptr);
  testing::internal::CaptureStderr();
  EXPECT_EQ(ShowMessageBox("x", "y"), kIdOk);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "y: x\n");
}

TEST(DynamicLibraryTest, BindsByNameAndReportsFailures) {
  DynamicLibrary missing;
  EXPECT_FALSE(missing.Open(".\\NaoExiste.so"));
  EXPECT_NE(LastLibraryError().find("NaoExiste.so"), std::string::npos) << LastLibraryError();
  EXPECT_EQ(missing.Symbol("x"), nullptr);

  // A name without a folder is the installation's own library, taken from lib/ beneath the
  // current folder, not from the library path.
  ASSERT_EQ(chdir(KESTRO_DIST_DIR), 0);
  DynamicLibrary platformLib;
  ASSERT_TRUE(platformLib.Open("libplatform.so")) << LastLibraryError();
  // The process's own copy: one allocator for system strings.
  EXPECT_EQ(platformLib.Function<SysString (*)(const char*)>("SysAllocString"), &SysAllocString);
  EXPECT_EQ(platformLib.Symbol("_SysAllocString@4"), reinterpret_cast<void*>(&SysAllocString));
  EXPECT_EQ(platformLib.Symbol("_NoSuchExport@4"), nullptr);
  EXPECT_EQ(platformLib.Symbol("NoSuchExport"), nullptr);
  EXPECT_NE(LastLibraryError().find("NoSuchExport"), std::string::npos);
}

// A library by its bare name comes only from an installation whose folder and lib/ no one
// else may change, sticky or not: the refusal names the folder and how to close it.
TEST(DynamicLibraryTest, ABareNameIsRefusedFromAFolderOthersMayChange) {
  namespace fs = std::filesystem;
  fs::create_directories("inst/lib");
  fs::create_symlink(KESTRO_LIB_DIR "/libplatform.so", "inst/lib/libplatform.so");
  const std::string inst = fs::absolute("inst").string();
  ASSERT_EQ(chdir("inst"), 0);
  const struct {
    fs::perms inst, lib;
    std::string named;  // empty: loaded
  } cases[] = {
      {fs::perms::all, fs::perms::owner_all, inst},
      {fs::perms::all | fs::perms::sticky_bit, fs::perms::owner_all, inst},
      {fs::perms::owner_all, fs::perms::all, inst + "/lib"},
      {fs::perms::owner_all, fs::perms::all | fs::perms::sticky_bit, inst + "/lib"},
      {fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read, fs::perms::owner_all, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.named);
    fs::permissions(".", c.inst);
    fs::permissions("lib", c.lib);
    DynamicLibrary lib;
    EXPECT_EQ(lib.Open("libplatform.so"), c.named.empty()) << LastLibraryError();
    if (c.named.empty()) continue;
    EXPECT_EQ(LastLibraryError().find("pasta " + c.named + " pode ser alterada por outros usuarios"), 0u)
        << LastLibraryError();
    EXPECT_NE(LastLibraryError().find("restrinja-a: chmod go-w " + c.named), std::string::npos) << LastLibraryError();
  }
  fs::permissions(".", fs::perms::owner_all);
}

}  // namespace
}  // namespace platform
