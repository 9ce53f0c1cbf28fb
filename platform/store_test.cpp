#include "platform/store.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/trust.h"
#include "testing/files.h"
#include "testing/other_user.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

// Each test its own system folder and working folder, also when the tests share a process.
class StoreTest : public testing::Test {
 protected:
  void SetUp() override {
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    base_ = fs::absolute(std::string("store-") + info->name());
    fs::create_directories(base_ / "config");
    setenv("KESTRO_CONFIG_DIR", (base_ / "config").c_str(), 1);
    previous_ = fs::current_path();
    fs::current_path(base_);
  }
  void TearDown() override { fs::current_path(previous_); }
  fs::path base_, previous_;
};
using SystemFolderTest = StoreTest;
using RegistryTest = StoreTest;
using IniFileTest = StoreTest;

TEST_F(SystemFolderTest, FollowsConfigDirAndIsCreatedOnDemand) {
  const std::string dir = fs::current_path() / "cfg" / "nested";
  setenv("KESTRO_CONFIG_DIR", dir.c_str(), 1);
  EXPECT_EQ(SystemFolder(), dir);
  EXPECT_TRUE(fs::is_directory(dir));
  EXPECT_EQ(Registry::StorePath(), dir + "/registry.txt");
  EXPECT_EQ(IniFile::SystemIni("KestroFI32.ini").path(), dir + "/KestroFI32.ini");
}

TEST_F(RegistryTest, KeysAndNamesIgnoreCaseAndKeepInsertionOrder) {
  EXPECT_FALSE(Registry::KeyExists("ECF"));
  EXPECT_FALSE(Registry::Read("ECF", "Porta").has_value());
  ASSERT_TRUE(Registry::Write("ECF", "Porta", "DEFAULT"));
  ASSERT_TRUE(Registry::Write("ecf", "BaudRate", "38400"));
  ASSERT_TRUE(Registry::Write("Ecf", "Log", "0"));
  ASSERT_TRUE(Registry::Write("ECF", "PORTA", "COM2"));  // replaces, keeps its place
  EXPECT_EQ(Registry::Read("eCf", "porta"), "COM2");
  EXPECT_EQ(Registry::ValueNames("ECF"), (Names{"Porta", "BaudRate", "Log"}));

  ASSERT_TRUE(Registry::Write("PT8800\\GERAL", "Porta", "COM1"));
  EXPECT_TRUE(Registry::KeyExists("pt8800\\Geral"));
  EXPECT_TRUE(Registry::KeyExists("PT8800"));  // the parent exists, as a nested create makes it
  EXPECT_FALSE(Registry::KeyExists("PT8800\\PRODUTO"));
  EXPECT_EQ(Registry::Read("PT8800\\Geral", "PORTA"), "COM1");
  EXPECT_FALSE(Registry::Read("PT8800", "Porta").has_value());

  ASSERT_TRUE(Registry::CreateKey("KORA"));
  EXPECT_TRUE(Registry::KeyExists("kora"));
  EXPECT_TRUE(Registry::ValueNames("KORA").empty());

  EXPECT_TRUE(Registry::DeleteValue("ECF", "baudrate"));
  EXPECT_FALSE(Registry::DeleteValue("ECF", "baudrate"));
  EXPECT_EQ(Registry::ValueNames("ECF"), (Names{"Porta", "Log"}));

  ASSERT_TRUE(Registry::WriteValues("ECF", {{"Log", "1"}, {"NomeLog", ".\\KestroDec.log"}}));
  EXPECT_EQ(Registry::Values("ECF"),
            (std::vector<std::pair<std::string, std::string>>{
                {"Porta", "COM2"}, {"Log", "1"}, {"NomeLog", ".\\KestroDec.log"}}));
}

TEST_F(RegistryTest, ValuesKeepEveryByteButNul) {
  const std::vector<std::string> values = {
      "", "  blanks around  ", "line\nbreak\r\nand\ttab", "100%=[x];#", "VERSÃO ção \xFF\x7F",
      std::string("cut\0here", 8)};
  for (size_t i = 0; i < values.size(); ++i)
    ASSERT_TRUE(Registry::Write("ECF", "v" + std::to_string(i), values[i]));
  for (size_t i = 0; i < values.size(); ++i) {
    const std::string expected = values[i].substr(0, values[i].find('\0'));
    EXPECT_EQ(Registry::Read("ECF", "v" + std::to_string(i)), expected) << i;
  }
  // Names with the file format's own characters survive too.
  ASSERT_TRUE(Registry::Write("ECF", "a=b [c];#%", "x"));
  EXPECT_EQ(Registry::Read("ECF", "A=B [C];#%"), "x");
  // One line per key and value: nothing broke the file's lines.
  const std::string file = testkit::ReadFile(Registry::StorePath());
  EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 1 + 1 + 7);
}

TEST_F(RegistryTest, RefusedNamesFailLikeAFailedWrite) {
  struct Case {
    std::string key, name;
  };
  const std::vector<Case> refused = {
      {"", "Porta"},        {"..", "Porta"},     {"ECF\\..\\..", "x"}, {"ECF/x", "Porta"},
      {"\\ECF", "Porta"},   {"ECF\\", "Porta"},  {"A\\\\B", "Porta"},  {"EC\x01F", "Porta"},
      {"ECF", "../evil"},   {"ECF", "a/b"},      {"ECF", "a\nb"},      {"ECF", "x\x7F"},
  };
  for (const Case& c : refused) {
    EXPECT_FALSE(Registry::Write(c.key, c.name, "v")) << c.key << " / " << c.name;
    EXPECT_FALSE(Registry::Read(c.key, c.name).has_value());
  }
  EXPECT_FALSE(Registry::CreateKey("a/b"));
  EXPECT_FALSE(fs::exists(Registry::StorePath()));
  EXPECT_TRUE(ValidStoreName("", false));  // the default value of a key
  EXPECT_FALSE(ValidStoreName("", true));
  EXPECT_TRUE(ValidStoreName("PT8800\\USUARIO", true));
}

// A write that changes nothing replaces nothing (no new file, no sync); a changed value, a new
// name or a new key does. Several keys go in one replacement, all of them or none.
TEST_F(RegistryTest, OnlyAChangeReplacesTheStore) {
  ASSERT_TRUE(Registry::WriteKeys({{"ECF", {{"Porta", "COM1"}, {"Log", "1"}}}, {"PT8800\\GERAL", {{"Porta", "COM2"}}}}));
  const auto inode = [] {
    struct stat st {};
    return ::stat(Registry::StorePath().c_str(), &st) == 0 ? st.st_ino : 0;
  };
  const struct {
    const char* what;
    std::function<bool()> write;
    bool replaced;
  } cases[] = {
      {"same value", [] { return Registry::Write("ecf", "PORTA", "COM1"); }, false},
      {"existing key", [] { return Registry::CreateKey("PT8800\\GERAL"); }, false},
      {"existing parent key", [] { return Registry::CreateKey("pt8800"); }, false},
      {"same values of two keys",
       [] { return Registry::WriteKeys({{"ECF", {{"Log", "1"}}}, {"PT8800\\GERAL", {{"Porta", "COM2"}}}}); }, false},
      {"a value's case", [] { return Registry::Write("ECF", "Porta", "com1"); }, true},
      {"a new name", [] { return Registry::Write("ECF", "Nova", ""); }, true},
      {"a new key", [] { return Registry::CreateKey("KORA"); }, true},
      {"one changed value of two keys",
       [] { return Registry::WriteKeys({{"ECF", {{"Log", "1"}}}, {"PT8800\\GERAL", {{"Porta", "COM3"}}}}); }, true},
  };
  for (const auto& c : cases) {
    const ino_t before = inode();
    ASSERT_NE(before, 0u) << c.what;
    EXPECT_TRUE(c.write()) << c.what;
    EXPECT_EQ(inode() != before, c.replaced) << c.what;
  }
  using Values = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(Registry::Values("ECF"), (Values{{"Porta", "com1"}, {"Log", "1"}, {"Nova", ""}}));
  EXPECT_EQ(Registry::Read("PT8800\\GERAL", "Porta"), "COM3");
  EXPECT_TRUE(Registry::KeyExists("KORA"));
  EXPECT_FALSE(Registry::WriteKeys({{"ECF", {{"Log", "2"}}}, {"KORA", {{"a/b", "x"}}}}));
  EXPECT_EQ(Registry::Read("ECF", "Log"), "1");
  EXPECT_TRUE(testkit::HiddenTemporaries((base_ / "config").string()).empty());
}

TEST_F(RegistryTest, UnwritableStoreFailsAndReadsNothing) {
  testkit::WriteFile("blocker", "a file where the folder should be");
  const std::string dir = fs::current_path() / "blocker" / "config";
  setenv("KESTRO_CONFIG_DIR", dir.c_str(), 1);
  EXPECT_FALSE(Registry::Write("ECF", "Porta", "COM1"));
  EXPECT_FALSE(Registry::CreateKey("ECF"));
  EXPECT_FALSE(Registry::KeyExists("ECF"));
  EXPECT_FALSE(IniFile::SystemIni("KestroFI32.ini").Write("Sistema", "Porta", "COM1"));
}

// Settings that another user may change are theirs to choose: a store folder or file open to
// others' writes (sticky or not), or another user's, is neither read nor written, and the
// file keeps its bytes.
TEST_F(RegistryTest, AStoreOthersMayChangeIsNeitherReadNorWritten) {
  const fs::path pasta = SystemFolder();
  ASSERT_TRUE(Registry::Write("ECF", "Log", "0"));
  ASSERT_TRUE(IniFile::SystemIni("KestroFI32.ini").Write("Sistema", "Porta", "COM1"));
  const std::string guardado = testkit::ReadFile(Registry::StorePath());
  const auto recusada = [&] {
    EXPECT_FALSE(Registry::Read("ECF", "Log"));
    EXPECT_FALSE(Registry::Write("ECF", "Log", "1"));
    EXPECT_FALSE(IniFile::SystemIni("KestroFI32.ini").Read("Sistema", "Porta"));
    EXPECT_FALSE(IniFile::SystemIni("KestroFI32.ini").Write("Sistema", "Porta", "COM2"));
    EXPECT_EQ(testkit::ReadFile(Registry::StorePath()), guardado);
  };
  for (const mode_t modo : {01777, 0777, 0775}) {
    SCOPED_TRACE(modo);
    ASSERT_EQ(::chmod(pasta.c_str(), modo), 0);
    if (modo == 0775 && !OthersMayChange(pasta.string())) continue;  // the user's private group
    recusada();
  }
  ASSERT_EQ(::chmod(pasta.c_str(), 0755), 0);
  ASSERT_EQ(::chmod(Registry::StorePath().c_str(), 0666), 0);
  {
    SCOPED_TRACE("file open to others");
    EXPECT_FALSE(Registry::Read("ECF", "Log"));
    EXPECT_FALSE(Registry::Write("ECF", "Log", "1"));
    EXPECT_EQ(testkit::ReadFile(Registry::StorePath()), guardado);
  }
  ASSERT_EQ(::chmod(Registry::StorePath().c_str(), 0644), 0);
  EXPECT_EQ(Registry::Read("ECF", "Log"), "0");
  if (!testkit::CanActAsOtherUser()) GTEST_SKIP() << "a folder of another user needs root to make";
  ASSERT_EQ(::chown(pasta.c_str(), testkit::kOtherUser, testkit::kOtherUser), 0);
  SCOPED_TRACE("folder of another user");
  recusada();
}

// A user with no home folder and no KESTRO_CONFIG_DIR has no settings: nothing is read from,
// or made in, a shared folder another user could have filled first.
TEST_F(SystemFolderTest, AUserWithoutAHomeHasNoSettings) {
  if (!testkit::CanActAsOtherUser()) GTEST_SKIP() << "a user without a home needs root to act as";
  testkit::OtherUser sem_casa([] {
    if (::getpwuid(::getuid()) != nullptr) return 77;  // the test user has an entry here
    ::unsetenv("HOME");
    ::unsetenv("KESTRO_CONFIG_DIR");
    const bool nada = SystemFolder().empty() && Registry::StorePath().empty() && !Registry::Read("ECF", "Log") &&
                      !Registry::Write("ECF", "Log", "1") && !IniFile::SystemIni("KestroFI32.ini").Read("S", "N");
    return nada && !fs::exists("/tmp/.config/kestro/registry.txt") ? 0 : 1;
  });
  const int estado = sem_casa.Wait();
  if (estado == 77) GTEST_SKIP() << "the other user has a passwd entry here";
  EXPECT_EQ(estado, 0);
}

TEST_F(RegistryTest, DamagedFileAndStaleTempFileAreTolerated) {
  testkit::WriteFile(Registry::StorePath(),
                     "orphan=1\n[ECF\nno equals sign\n[ECF]\nPorta=COM%3\nBad=%G1%\n[]\n");
  testkit::WriteFile(Registry::StorePath() + ".tmp", "[ECF]\nPorta=half writ");
  EXPECT_EQ(Registry::Read("ECF", "Porta"), "COM%3");
  EXPECT_EQ(Registry::Read("ECF", "Bad"), "%G1%");
  EXPECT_FALSE(Registry::Read("ECF", "orphan").has_value());
  ASSERT_TRUE(Registry::Write("ECF", "Log", "1"));
  EXPECT_EQ(Registry::Read("ECF", "Porta"), "COM%3");
  // What an earlier writer left beside the store is neither read nor written.
  EXPECT_EQ(testkit::ReadFile(Registry::StorePath() + ".tmp"), "[ECF]\nPorta=half writ");
}

// A writer killed while it replaced the store (where unnamed files are unavailable) left
// its hidden file beside it: the next write removes it, and only files of that exact form
// whose process is gone.
TEST_F(RegistryTest, AKilledWritersHiddenFileIsSweptByTheNextWrite) {
  const pid_t filho = fork();
  ASSERT_GE(filho, 0);
  if (filho == 0) _exit(0);
  ASSERT_EQ(waitpid(filho, nullptr, 0), filho);
  const fs::path pasta = fs::path(Registry::StorePath()).parent_path();
  const fs::path deixado = pasta / (".registry.txt.~kestro-" + std::to_string(filho) + "-1-0.tmp");
  testkit::WriteFile(deixado.string(), "[ECF]\nPorta=half writ");
  const fs::path doUsuario = pasta / ".backup.2019.1.tmp";
  testkit::WriteFile(doUsuario.string(), "kept");
  ASSERT_TRUE(Registry::Write("ECF", "Log", "1"));
  EXPECT_FALSE(fs::exists(deixado));
  EXPECT_EQ(testkit::ReadFile(doUsuario.string()), "kept");
  EXPECT_EQ(Registry::Read("ECF", "Log"), "1");
}

// A name the store never writes (a NUL or another control byte in it, raw or escaped, or a
// key that is a path) is dropped as the file is read, with a line saying so: a write of the
// name it seems to hold reads back what was written, and the file keeps the rest.
TEST_F(RegistryTest, NamesTheStoreNeverWritesAreDroppedWithALine) {
  const std::string damaged[] = {std::string("V\0alor", 6), "V\x01alor", "V%01alor", "Valor\x7F"};
  for (size_t i = 0; i < std::size(damaged); ++i) {
    SCOPED_TRACE(testing::PrintToString(damaged[i]));
    const std::string key = "Fz/../x" + std::to_string(i);
    testkit::WriteFile(Registry::StorePath(),
                       "[Fz]\nAntes=1\n" + damaged[i] + "=old\nDepois=2\n[" + key + "]\nPorta=COM9\n");
    testing::internal::CaptureStderr();
    ASSERT_TRUE(Registry::Write("Fz", "Valor", "new"));
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Registry::Read("Fz", "Valor"), "new");
    EXPECT_EQ(Registry::ValueNames("Fz"), (Names{"Antes", "Depois", "Valor"}));
    EXPECT_EQ(testkit::ReadFile(Registry::StorePath()).find(key), std::string::npos);
    EXPECT_NE(said.find("ATENCAO: " + Registry::StorePath() + ", linha 3: nome invalido ignorado ("),
              std::string::npos)
        << said;
    EXPECT_NE(said.find(", linha 5: nome invalido ignorado (" + key + ")"), std::string::npos) << said;
  }
  // A value holds what comes before its NUL, as a written one does.
  testkit::WriteFile(Registry::StorePath(), std::string("[Fz]\nValor=ol\0d\n", 15));
  EXPECT_EQ(Registry::Read("Fz", "Valor"), "ol");
}

// The file that replaces the store (or an INI file) is made under a name of its own: a link
// another user placed at the old fixed name beside it, symbolic or hard, is never written
// through.
TEST_F(RegistryTest, AReplacementNeverWritesThroughALinkBesideTheStore) {
  testkit::WriteFile("victim.txt", "keep me");
  IniFile ini = IniFile::SystemIni("KestroFI32.ini");
  for (const bool hard : {false, true}) {
    SCOPED_TRACE(hard ? "hard link" : "symbolic link");
    for (const std::string& file : {Registry::StorePath(), ini.path()}) {
      fs::remove(file + ".tmp");
      if (hard) fs::create_hard_link("victim.txt", file + ".tmp");
      else fs::create_symlink(fs::absolute("victim.txt"), file + ".tmp");
    }
    ASSERT_TRUE(Registry::Write("ECF", "Log", hard ? "1" : "0"));
    ASSERT_TRUE(ini.Write("Sistema", "Porta", hard ? "COM1" : "COM2"));
    EXPECT_EQ(testkit::ReadFile("victim.txt"), "keep me");
    EXPECT_EQ(Registry::Read("ECF", "Log"), hard ? "1" : "0");
    EXPECT_EQ(ini.Read("Sistema", "Porta"), hard ? "COM1" : "COM2");
  }
  // Nothing of the replacements is left beside the store.
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(fs::path(Registry::StorePath()).parent_path()))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (Names{"KestroFI32.ini", "KestroFI32.ini.tmp", "registry.txt", "registry.txt.tmp"}));
}

// Writers in several processes at once: no value is lost and every read sees a whole
// file, with all of the reader's own earlier writes.
TEST_F(RegistryTest, ConcurrentProcessesLoseNothing) {
  constexpr int kProcesses = 4, kValues = 15;
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int bad = 0;
      for (int i = 0; i < kValues; ++i) {
        const std::string name = "P" + std::to_string(p) + "_" + std::to_string(i);
        if (!Registry::Write("ECF\\Teste", name, name + "\nvalue")) ++bad;
        for (int j = 0; j <= i; ++j) {
          const std::string earlier = "P" + std::to_string(p) + "_" + std::to_string(j);
          if (Registry::Read("ecf\\teste", earlier) != earlier + "\nvalue") ++bad;
        }
      }
      _exit(bad == 0 ? 0 : 1);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_EQ(Registry::ValueNames("ECF\\TESTE").size(), size_t{kProcesses * kValues});
}

TEST_F(IniFileTest, ReadsLikeTheProfileFunctions) {
  testkit::WriteFile("k.ini",
                     "; comment\r\n[Sistema]\r\n  Porta = COM3  \r\nPath=\".\\dados\\\"\r\n"
                     ";Log=1\r\n[Outra]\r\nPorta=COM9\r\n[SISTEMA]\r\nLog=9\r\n");
  IniFile ini("k.ini");
  EXPECT_EQ(ini.Read("sistema", "PORTA"), "COM3");
  EXPECT_EQ(ini.Read("Sistema", "Path"), ".\\dados\\");
  EXPECT_FALSE(ini.Read("Sistema", "Log").has_value());  // commented; a later same-named section is not read
  EXPECT_EQ(ini.Read("Sistema", "Log", "0"), "0");
  EXPECT_EQ(ini.Read("Outra", "Porta"), "COM9");
  EXPECT_FALSE(IniFile("missing.ini").Read("Sistema", "Porta").has_value());
}

TEST_F(IniFileTest, WritesInPlaceKeepingTheRestOfTheFile) {
  testkit::WriteFile("k.ini", "; settings\r\n[Sistema]\r\nPORTA=COM3\r\n\r\n[Outra]\r\nX=1\r\n");
  IniFile ini(".\\K.INI");  // a system path, matched without regard to case
  ASSERT_TRUE(ini.Write("sistema", "Porta", "COM4"));
  ASSERT_TRUE(ini.Write("Sistema", "Log", "1"));
  ASSERT_TRUE(ini.Write("Nova", "Chave", "valor com = sinal"));
  EXPECT_EQ(testkit::ReadFile("k.ini"),
            "; settings\r\n[Sistema]\r\nPORTA=COM4\r\nLog=1\r\n\r\n[Outra]\r\nX=1\r\n"
            "\r\n[Nova]\r\nChave=valor com = sinal\r\n");
  EXPECT_EQ(ini.Read("NOVA", "chave"), "valor com = sinal");

  // A real INI has no escapes: a line break or a bad name is refused and changes nothing.
  EXPECT_FALSE(ini.Write("Sistema", "Porta", "COM1\r\n[Hack]"));
  EXPECT_FALSE(ini.Write("Sis]tema", "Porta", "COM1"));
  EXPECT_FALSE(ini.Write("Sistema", "Po=rta", "COM1"));
  EXPECT_FALSE(ini.Write("Sistema", "", "COM1"));
  EXPECT_EQ(ini.Read("Sistema", "Porta"), "COM4");

  IniFile fresh("new.ini");
  ASSERT_TRUE(fresh.Write("Sistema", "Porta", "COM1"));
  EXPECT_EQ(testkit::ReadFile("new.ini"), "[Sistema]\nPorta=COM1\n");
}

}  // namespace
}  // namespace platform
