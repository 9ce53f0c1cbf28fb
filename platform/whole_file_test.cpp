#include "platform/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/interrupt.h"
#include "platform/output_file.h"
#include "platform/paths.h"
#include "testing/files.h"
#include "testing/preload.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// Runs this binary's tests named `filtro` again in a child under the test kit's preload, the
// environment `ambiente` before it; they must pass there.
void EmFilhoComPreload(const std::string& ambiente, const std::string& filtro) {
  const std::string comando = ambiente + " " + testkit::PreloadNoComando() +
                              fs::read_symlink("/proc/self/exe").string() + " --gtest_filter=" + filtro +
                              " >filho.out 2>&1";
  EXPECT_EQ(std::system(comando.c_str()), 0) << comando << "\n" << testkit::ReadFile("filho.out");
}

int EntriesIn(const fs::path& folder) {
  int n = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder)) ++n;
  return n;
}

// Unnamed where the file system allows it, under a hidden name for a writer that makes the
// file at its path itself: either way the folder shows nothing new until the commit.
TEST(WholeFileTest, FinalNameIsTheOldFileUntilCommitThenTheWholeNewOne) {
  fs::create_directory("out");
  for (const bool named : {false, true}) {
    SCOPED_TRACE(named ? "named" : "unnamed");
    testkit::WriteFile("out/Ato.txt", "old");
    WholeFile f;
    ASSERT_TRUE(named ? f.OpenNamed(".\\OUT\\Ato.txt") : f.Open(".\\OUT\\Ato.txt"));  // a system name: any case
    ASSERT_TRUE(f.Write("new line\r\n"));
    EXPECT_EQ(testkit::ReadFile("out/Ato.txt"), "old");
    EXPECT_EQ(testkit::ReadFile(f.tempPath()), "new line\r\n");
    EXPECT_EQ(EntriesIn("out"), named ? 2 : 1);
    if (named) {
      EXPECT_TRUE(fs::equivalent(fs::path(f.tempPath()).parent_path(), "out"));
      EXPECT_EQ(fs::path(f.tempPath()).filename().string().rfind(".Ato.txt.", 0), 0u);
    }
    ASSERT_TRUE(f.Commit());
    EXPECT_EQ(testkit::ReadFile("out/Ato.txt"), "new line\r\n");
    EXPECT_EQ(EntriesIn("out"), 1);

    // Abandoned (explicitly or by going out of scope): the old file stays, no temporary left.
    {
      WholeFile g;
      ASSERT_TRUE(named ? g.OpenNamed("out/Ato.txt") : g.Open("out/Ato.txt"));
      ASSERT_TRUE(g.Write("half"));
    }
    EXPECT_EQ(testkit::ReadFile("out/Ato.txt"), "new line\r\n");
    EXPECT_EQ(EntriesIn("out"), 1);
    // A new name is made too, with the mode asked for.
    fs::remove("out/Ato.txt");
    WholeFile h;
    ASSERT_TRUE(named ? h.OpenNamed("out/Ato.txt", 0600) : h.Open("out/Ato.txt", 0600));
    ASSERT_TRUE(h.Write("x") && h.Commit());
    EXPECT_EQ(fs::status("out/Ato.txt").permissions(), fs::perms::owner_read | fs::perms::owner_write);
  }
}

// A writer that makes its file anew at the hidden name: the file it made is what takes the
// final name.
TEST(WholeFileTest, ANamedFileMadeAnewByItsWriterIsTheOneCommitted) {
  fs::create_directory("out");
  WholeFile f;
  ASSERT_TRUE(f.OpenNamed("out/EMF.txt"));
  ASSERT_TRUE(f.Write("lost"));
  std::FILE* anew = CreateWorkStream(f.tempPath(), "wb");
  ASSERT_NE(anew, nullptr);
  std::fputs("listagem", anew);
  std::fclose(anew);
  ASSERT_TRUE(f.Commit());
  EXPECT_EQ(testkit::ReadFile("out/EMF.txt"), "listagem");
  EXPECT_EQ(EntriesIn("out"), 1);
}

// Hidden names that another process left (a process id comes back in a fresh container)
// are no obstacle: the next free name is taken.
TEST(WholeFileTest, LeftoversUnderTheNamesThisProcessWouldTakeAreSteppedOver) {
  fs::create_directory("out");
  const std::string first = TemporaryPathBeside("out/QZ112345.OCA");
  const size_t dash = first.rfind('-');
  const unsigned next = static_cast<unsigned>(std::stoul(first.substr(dash + 1))) + 1;
  for (unsigned n = next; n < next + 20; ++n)
    testkit::WriteFile(first.substr(0, dash + 1) + std::to_string(n) + ".tmp", "left by a killed run");
  WholeFile named;
  ASSERT_TRUE(named.OpenNamed("out/QZ112345.OCA"));
  ASSERT_TRUE(named.Write("day") && named.Commit());
  WholeFile parked;
  ASSERT_TRUE(parked.Open("out/QZ112345.PCA"));
  ASSERT_TRUE(parked.Write("da") && parked.Park());
  ASSERT_TRUE(parked.Resume() && parked.Write("y") && parked.Commit());
  EXPECT_EQ(testkit::ReadFile("out/QZ112345.OCA"), "day");
  EXPECT_EQ(testkit::ReadFile("out/QZ112345.PCA"), "day");
  EXPECT_EQ(EntriesIn("out"), 22);
}

// More files at once than the process may hold open: a parked file keeps a hidden name,
// goes on at its end when resumed, and goes if abandoned.
TEST(WholeFileTest, AParkedFileResumesAtItsEndOrGoesWhenAbandoned) {
  fs::create_directory("out");
  testkit::WriteFile("out/QZ.1", "earlier");
  WholeFile kept, dropped;
  ASSERT_TRUE(kept.Open("out/QZ.1") && kept.Write("E01\r\n") && kept.Park());
  ASSERT_TRUE(dropped.Open("out/QZ.2") && dropped.Write("E01\r\n") && dropped.Park());
  EXPECT_TRUE(kept.parked());
  EXPECT_EQ(fs::path(kept.tempPath()).filename().string().rfind(".QZ.1.", 0), 0u);
  EXPECT_EQ(testkit::ReadFile(kept.tempPath()), "E01\r\n");
  EXPECT_EQ(EntriesIn("out"), 3);
  ASSERT_TRUE(kept.Resume() && kept.Write("E12\r\n"));
  ASSERT_TRUE(kept.Park() && kept.Commit());  // committed from its hidden name
  dropped.Abort();
  EXPECT_EQ(testkit::ReadFile("out/QZ.1"), "E01\r\nE12\r\n");
  EXPECT_EQ(EntriesIn("out"), 1);
}

// At a run's start the hidden files of writers whose process has ended are removed, in the
// folder and as deep as asked; a running writer's, other hidden files (a user's that only
// look like a writer's among them), and what lies behind a link stay.
TEST(WholeFileTest, TheSweepRemovesWhatEndedProcessesLeftAndNothingElse) {
  const pid_t ended = fork();
  if (ended == 0) _exit(0);
  ASSERT_GT(ended, 0);
  waitpid(ended, nullptr, 0);
  const std::string dead = std::to_string(ended), me = std::to_string(getpid());
  const std::string own = TemporaryPathBeside("x");  // ".x.~kestro-<pid>-<start>-<n>.tmp"
  const std::string identity = own.substr(11, own.rfind('-') - 11);
  ASSERT_EQ(own.rfind(".x.~kestro-" + me + "-", 0), 0u) << own;
  const testkit::LiveProcess live;
  struct File {
    std::string where;
    std::string name;
    bool swept;
  };
  std::vector<File> files = {
      // A user's: ".<name>.<number>.<number>.tmp" is no form this program makes.
      {"Saida/QM510/12345678", ".backup.2019.1.tmp", false},
      {"Saida/QM510/12345678", ".CTP_12345678_101210.txt." + dead + ".3.tmp", false},
      {"Saida/QM510/12345678", ".QZ145678.11B." + me + ".22.tmp", false},
      {"Saida/QM510/12345678", ".notas." + dead + "-1.tmp", false},
      {"Saida/QM510/12345678", ".QZ145678.ACA.~kestro-" + dead + "-1-7.tmp", true},
      {"Saida/QM510/12345678", ".QZ145678.BCA.~kestro-" + me + "-1-7.tmp", true},  // our id, another start
      {"Saida/QM510/12345678", ".QZ145678.CCA.~kestro-" + identity + "-7.tmp", false},  // this process
      {"Saida/QM510/12345678", ".QZ145678.DCA.~kestro-1-" + std::to_string(~0ull) + "-7.tmp", false},
      {"Saida/QM510/12345678", ".registry.txt.tmp", false},
      {"Saida/QM510/12345678", ".QZ145678.FCA.x~kestro-" + dead + "-1-7.tmp", false},
      {"Saida", ".LOG_1.txt.~kestro-" + dead + "-1-7.tmp", true},
      {"Saida/QM510/12345678/mais/fundo", ".LOG_2.txt.~kestro-" + dead + "-1-7.tmp", false},  // deeper than asked
      {"fora", ".LOG_3.txt.~kestro-" + dead + "-1-7.tmp", false},                          // behind a link
  };
  std::size_t swept = 3;
  for (const auto& c : testkit::SweepCases("QZ145678.GCA", live)) {
    files.push_back({"Saida/QM510", c.name, c.swept});
    swept += c.swept;
  }
  for (const auto& f : files) {
    fs::create_directories(f.where);
    testkit::WriteFile(f.where + "/" + f.name, "x");
  }
  fs::create_directory_symlink(fs::absolute("fora"), "Saida/QM510/ligacao");
  EXPECT_EQ(SweepTemporaries(".\\saida", 2), swept);
  for (const auto& f : files)
    EXPECT_EQ(fs::exists(f.where + "/" + f.name), !f.swept) << f.name;
}

// A name kept aside by a killed run links an earlier file, written long before the run
// began: the sweep still takes it.
TEST(WholeFileTest, TheSweepTakesAKilledRunsNameWhateverTheFilesAge) {
  const pid_t ended = fork();
  if (ended == 0) _exit(0);
  ASSERT_GT(ended, 0);
  waitpid(ended, nullptr, 0);
  timespec up {};
  ASSERT_EQ(clock_gettime(CLOCK_BOOTTIME, &up), 0);
  const long ticks = sysconf(_SC_CLK_TCK);
  // Started a minute ago; its name made long after the earlier file was written.
  const std::string start = std::to_string(std::max<long long>(1, (up.tv_sec - 60) * ticks));
  fs::create_directory("out");
  testkit::WriteFile("out/earlier", "x");
  const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};  // 2001, before this boot
  ASSERT_EQ(utimensat(AT_FDCWD, "out/earlier", old, 0), 0);
  const std::string kept = "out/.QZ.1.~kestro-" + std::to_string(ended) + "-" + start + "-0.tmp";
  ASSERT_EQ(link("out/earlier", kept.c_str()), 0);
  EXPECT_EQ(SweepTemporaries("out", 0), 1u);
  EXPECT_FALSE(fs::exists(kept));
  EXPECT_TRUE(fs::exists("out/earlier"));
}

TEST(WholeFileTest, FullDiskKeepsTheEarlierFileAndTheCause) {
  testkit::WriteFile("big.bin", std::string(4096, 'x'));
  testkit::WriteFile("copy.bin", "earlier good copy");
  int error = 0;
  EXPECT_EQ(testkit::WithFileSizeLimit(1000, [&] { return CopyFileWhole("big.bin", "copy.bin", &error) ? 1 : 0; }), 0);
  EXPECT_EQ(error, EFBIG);
  EXPECT_EQ(testkit::ReadFile("copy.bin"), "earlier good copy");
  EXPECT_EQ(EntriesIn("."), 2);

  ASSERT_TRUE(CopyFileWhole("big.bin", "copy.bin", &error));
  EXPECT_EQ(testkit::ReadFile("copy.bin"), std::string(4096, 'x'));
  EXPECT_FALSE(CopyFileWhole("missing.bin", "copy.bin", &error));
  EXPECT_EQ(error, ENOENT);
  EXPECT_FALSE(CopyFileWhole("big.bin", "no-such-folder/copy.bin", &error));
  EXPECT_EQ(error, ENOENT);
}

TEST(WholeFileTest, WorkFileReplacesALinkNeverItsTarget) {
  testkit::WriteFile("outside.txt", "keep me");
  fs::create_directory("temp");
  fs::create_symlink(fs::absolute("outside.txt"), "temp/MF.bin");
  const int fd = CreateWorkFile(".\\temp\\MF.bin", O_WRONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, "image", 5), 5);
  ::close(fd);
  EXPECT_EQ(testkit::ReadFile("outside.txt"), "keep me");
  EXPECT_FALSE(fs::is_symlink("temp/MF.bin"));
  EXPECT_EQ(testkit::ReadFile("temp/MF.bin"), "image");

  // A link at the final name of a whole file is replaced too, its target untouched.
  fs::create_symlink(fs::absolute("outside.txt"), "temp/Ato.txt");
  ASSERT_TRUE(CopyFileWhole("temp/MF.bin", "temp/Ato.txt"));
  EXPECT_EQ(testkit::ReadFile("outside.txt"), "keep me");
  EXPECT_FALSE(fs::is_symlink("temp/Ato.txt"));
}

// Every way the platform creates a work file replaces a link placed at the name; the ways
// that append refuse it. The link's target is never touched.
TEST(WholeFileTest, NoWorkFileCreatorFollowsALink) {
  testkit::WriteFile("outside.txt", "keep me");
  testkit::WriteFile("image.bin", "image");
  fs::create_directory("temp");
  const auto plant = [] {
    fs::remove("temp/work");
    fs::create_symlink(fs::absolute("outside.txt"), "temp/work");
  };
  struct Creator {
    const char* name;
    std::function<bool()> create;
  };
  const Creator creators[] = {
      {"CreateWorkStream", [] {
         std::FILE* f = CreateWorkStream(".\\temp\\work", "w+b");
         return f != nullptr && std::fputs("image", f) >= 0 && std::fclose(f) == 0;
       }},
      {"CopyToWorkFile", [] { return CopyToWorkFile("image.bin", ".\\temp\\work"); }},
      {"LinkToWorkFile", [] { return LinkToWorkFile("image.bin", ".\\temp\\work"); }},
      {"CopyFileTo", [] { return CopyFileTo("image.bin", ".\\temp\\work"); }},
      {"OutputFile", [] {
         OutputFile f;
         return f.Open(".\\temp\\work", OutputFile::Mode::Truncate) && f.Write("image", 5) && f.Close();
       }},
  };
  for (const auto& c : creators) {
    plant();
    EXPECT_TRUE(c.create()) << c.name;
    EXPECT_FALSE(fs::is_symlink("temp/work")) << c.name;
    EXPECT_EQ(testkit::ReadFile("temp/work"), "image") << c.name;
    EXPECT_EQ(testkit::ReadFile("outside.txt"), "keep me") << c.name;
  }
  plant();
  EXPECT_EQ(AppendWorkStream("temp/work"), nullptr);
  EXPECT_EQ(errno, ELOOP);
  EXPECT_FALSE(AppendFileTo("image.bin", "temp/work"));
  EXPECT_EQ(testkit::ReadFile("outside.txt"), "keep me");
}

// A work file only read is given a second name, its bytes not written again; a copy where
// the file system has no hard links; never at the cost of its source.
TEST(WholeFileTest, AWorkFileLinkedIsTheSameFileAndNeverEatsItsSource) {
  testkit::WriteFile("source.bin", "bytes");
  testkit::WriteFile("target.bin", "earlier");
  ASSERT_TRUE(LinkToWorkFile("source.bin", "target.bin"));
  EXPECT_TRUE(fs::equivalent("source.bin", "target.bin"));
  EXPECT_EQ(testkit::ReadFile("target.bin"), "bytes");
  // The same file under its own name, in another spelling, or already linked.
  for (const char* name : {"source.bin", "SOURCE.BIN", "target.bin"}) {
    EXPECT_TRUE(LinkToWorkFile("source.bin", name)) << name;
    EXPECT_EQ(testkit::ReadFile("source.bin"), "bytes") << name;
  }
  int error = 0;
  EXPECT_FALSE(LinkToWorkFile("missing.bin", "other.bin", &error));
  EXPECT_EQ(error, ENOENT);
  EXPECT_FALSE(fs::exists("other.bin"));
}

TEST(WholeFileTest, WorkCopyThatFailsLeavesNothingAndNeverEatsItsSource) {
  testkit::WriteFile("big.bin", std::string(4096, 'x'));
  testkit::WriteFile("copy.bin", "earlier");
  int error = 0;
  EXPECT_EQ(testkit::WithFileSizeLimit(1000, [&] { return CopyToWorkFile("big.bin", "copy.bin", &error) ? 1 : 0; }),
            0);
  EXPECT_EQ(error, EFBIG);
  EXPECT_FALSE(fs::exists("copy.bin"));
  EXPECT_FALSE(CopyToWorkFile("missing.bin", "copy.bin", &error));
  EXPECT_EQ(error, ENOENT);
  // One file under two names (the same name, or a hard link) is no copy to make.
  fs::create_hard_link("big.bin", "same.bin");
  EXPECT_FALSE(CopyToWorkFile("big.bin", "same.bin", &error));
  EXPECT_FALSE(CopyToWorkFile("big.bin", "BIG.BIN", &error));
  EXPECT_EQ(error, EEXIST);
  EXPECT_EQ(testkit::ReadFile("big.bin"), std::string(4096, 'x'));
  // Without overwriting, a name already taken is left alone.
  EXPECT_FALSE(CopyFileTo("big.bin", "same.bin", false));
  EXPECT_TRUE(CopyFileTo("big.bin", "new.bin", false));
  EXPECT_EQ(testkit::ReadFile("new.bin"), std::string(4096, 'x'));
}

// A copy a caller signs before it takes its name: the final name is the old file until the
// commit; the temporary one is hidden in the same folder.
TEST(WholeFileTest, ACopyWaitsUncommittedForItsSignature) {
  fs::create_directory("out");
  testkit::WriteFile("Ato.txt", "registros\r\n");
  testkit::WriteFile("out/CTP.txt", "anterior");
  WholeFile copia;
  ASSERT_TRUE(copia.Open("out/CTP.txt"));
  ASSERT_TRUE(CopyInto("Ato.txt", copia));
  testkit::WriteFile(copia.tempPath(), testkit::ReadFile(copia.tempPath()) + "EAD\r\n");  // signed by path
  EXPECT_EQ(testkit::ReadFile("out/CTP.txt"), "anterior");
  ASSERT_TRUE(copia.Commit());
  EXPECT_EQ(testkit::ReadFile("out/CTP.txt"), "registros\r\nEAD\r\n");
  EXPECT_EQ(EntriesIn("out"), 1);
  const std::string beside = TemporaryPathBeside("out/QZ112345.OCA");
  EXPECT_EQ(fs::path(beside).parent_path(), "out");
  EXPECT_EQ(fs::path(beside).filename().string().rfind(".QZ112345.OCA.", 0), 0u);
  EXPECT_NE(beside, TemporaryPathBeside("out/QZ112345.OCA"));
}

// A group puts its files in place together: unnamed, named and parked ones alike, over
// earlier files or under new names; one that cannot take its name is removed and says why,
// and the others go in place all the same. Nothing hidden is left.
TEST(WholeFileTest, AGroupPutsItsFilesInPlaceAndTheOneThatCannotGoSaysWhy) {
  fs::create_directories("grupo/sub");
  fs::create_directory("grupo/pasta.txt");  // a folder at a final name: no file can go there
  testkit::WriteFile("grupo/velho.txt", "old");
  WholeFile unnamed, named, parked, other, blocked;
  ASSERT_TRUE(unnamed.Open("grupo/velho.txt"));
  ASSERT_TRUE(named.OpenNamed("grupo/novo.txt"));
  ASSERT_TRUE(parked.Open("grupo/parado.txt"));
  ASSERT_TRUE(other.Open("grupo/sub/outro.txt"));
  ASSERT_TRUE(blocked.Open("grupo/pasta.txt"));
  ASSERT_TRUE(unnamed.Write("new"));
  ASSERT_TRUE(named.Write("named"));
  ASSERT_TRUE(parked.Write("par"));
  ASSERT_TRUE(parked.Park());
  ASSERT_TRUE(parked.Resume());
  ASSERT_TRUE(parked.Write("ked"));
  ASSERT_TRUE(parked.Park());
  ASSERT_TRUE(other.Write("other"));
  ASSERT_TRUE(blocked.Write("blocked"));
  EXPECT_EQ(testkit::ReadFile("grupo/velho.txt"), "old");

  WholeFileGroup group;
  for (WholeFile* f : {&unnamed, &named, &parked, &blocked, &other}) group.Add(*f);
  EXPECT_FALSE(group.Commit());
  EXPECT_EQ(testkit::ReadFile("grupo/velho.txt"), "new");
  EXPECT_EQ(testkit::ReadFile("grupo/novo.txt"), "named");
  EXPECT_EQ(testkit::ReadFile("grupo/parado.txt"), "parked");
  EXPECT_EQ(testkit::ReadFile("grupo/sub/outro.txt"), "other");
  for (WholeFile* f : {&unnamed, &named, &parked, &other}) {
    EXPECT_EQ(f->lastError(), 0);
    EXPECT_TRUE(f->placed());
  }
  EXPECT_NE(blocked.lastError(), 0);
  EXPECT_FALSE(blocked.placed());
  EXPECT_TRUE(fs::is_directory("grupo/pasta.txt"));
  EXPECT_TRUE(testkit::HiddenTemporaries("grupo").empty());
  EXPECT_EQ(EntriesIn("grupo"), 5);  // velho, novo, parado, pasta.txt, sub

  // All good: true, and the group is empty for its next use.
  WholeFile again;
  ASSERT_TRUE(again.Open("grupo/velho.txt"));
  ASSERT_TRUE(again.Write("again"));
  group.Add(again);
  EXPECT_TRUE(group.Commit());
  EXPECT_EQ(testkit::ReadFile("grupo/velho.txt"), "again");
  EXPECT_TRUE(group.Commit());
}

// A group committed all or none: when a file's data cannot reach the disk (its own sync or
// the sync of its whole file system fails), a file cannot take its name (a folder stands
// there) or a folder cannot be synced, every earlier file is back at its name, no new name is
// left, nothing hidden stays, and the failed file says why. Run again in a child under the
// test kit's preload, which faults the disk, with and without hard links (the earlier files
// then kept aside as copies). A file's own sync fails only where files are synced one by
// one, the file system's only where they are synced with it.
TEST(WholeFileTest, AGroupCommittedAllOrNoneLeavesEveryEarlierFileWhenOneCannotGo) {
  const char* caso = std::getenv("KESTRO_GRUPO_CASO");
  if (caso == nullptr) {
    for (const char* links : {"", "KESTRO_SEM_LINK=1 "})
      for (const char* falha : {"KESTRO_GRUPO_CASO=nada", "KESTRO_GRUPO_CASO=nome",
                                "KESTRO_GRUPO_CASO=pasta KESTRO_FALHA_SYNC=sub",
                                "KESTRO_GRUPO_CASO=dados KESTRO_SO_NOMEADOS=1 KESTRO_FALHA_SYNC=b.txt",
                                "KESTRO_GRUPO_CASO=sistema KESTRO_FALHA_SYNCFS=junto",
                                "KESTRO_GRUPO_CASO=sistema KESTRO_SO_NOMEADOS=1 KESTRO_FALHA_SYNCFS=junto",
                                "KESTRO_GRUPO_CASO=nomes KESTRO_FALHA_SYNC=junto KESTRO_FALHA_SYNC_APOS=2"})
        EmFilhoComPreload(std::string(links) + falha, "WholeFileTest.AGroupCommittedAllOrNone*");
    return;
  }
  fs::create_directories("junto/sub");
  // A sync that is never made cannot fail: the group goes in whole. The note's syncs of
  // junto and sub come before the names. Synced with their file system, the writes of b
  // lost fail that file system's sync, and so every file of the group, and the names' sync
  // after the first two of junto (the file system's after the names) fails; one by one, no
  // file system is synced and junto's second sync (after the names) passes.
  const bool inteiro = FolderSyncsWholeFileSystem("junto");
  std::string quando = caso;
  if (!inteiro && (quando == "sistema" || quando == "nomes")) quando = "nada";
  testkit::WriteFile("junto/a.txt", "A0");
  testkit::WriteFile("junto/sub/c.txt", "C0");
  if (quando == "nome") fs::create_directories("junto/d.txt/x");
  else testkit::WriteFile("junto/d.txt", "D0");
  const std::vector<std::string> nomes{"junto/a.txt", "junto/b.txt", "junto/sub/c.txt", "junto/d.txt"};
  WholeFile a, b, c, d;
  std::vector<WholeFile*> arquivos{&a, &b, &c, &d};
  WholeFileGroup group;
  for (size_t i = 0; i < arquivos.size(); ++i) {
    ASSERT_TRUE(arquivos[i]->Open(nomes[i]));
    ASSERT_TRUE(arquivos[i]->Write("novo " + nomes[i]));
    group.Add(*arquivos[i]);
  }
  const WholeFile* falhou = group.CommitAll();
  if (quando == "nada") {
    EXPECT_EQ(falhou, nullptr);
    for (size_t i = 0; i < arquivos.size(); ++i) {
      EXPECT_EQ(testkit::ReadFile(nomes[i]), "novo " + nomes[i]);
      EXPECT_EQ(arquivos[i]->lastError(), 0);
    }
  } else {
    const struct {
      const char* caso;
      const WholeFile* arquivo;
      int causa;
    } esperados[] = {{"nome", &d, EISDIR},
                     {"pasta", &c, EIO},
                     {"dados", inteiro ? &a : &b, EIO},
                     {"sistema", &a, EIO},
                     {"nomes", &a, EIO}};
    for (const auto& e : esperados) {
      if (quando != e.caso) continue;
      ASSERT_EQ(falhou, e.arquivo);
      EXPECT_EQ(falhou->lastError(), e.causa);
    }
    for (const WholeFile* f : arquivos) {
      EXPECT_FALSE(f->placed());
      if (f != falhou) {
        EXPECT_EQ(f->lastError(), ECANCELED);
      }
    }
    EXPECT_EQ(testkit::ReadFile("junto/a.txt"), "A0");
    EXPECT_FALSE(fs::exists("junto/b.txt"));
    EXPECT_EQ(testkit::ReadFile("junto/sub/c.txt"), "C0");
    EXPECT_EQ(fs::is_directory("junto/d.txt"), quando == "nome");
    if (quando != "nome") {
      EXPECT_EQ(testkit::ReadFile("junto/d.txt"), "D0");
    }
  }
  EXPECT_TRUE(testkit::HiddenTemporaries("junto").empty());
  EXPECT_EQ(EntriesIn("junto"), quando == "nada" ? 4 : 3);  // a, d, sub (and b when all went in)
}

// Whether a folder's sync makes the sizes of files whose data alone were synced durable:
// only where a journal keeps them. Every ext2/3/4 mount of this machine is checked against
// its mount options as the kernel shows them (a journal shows its data mode), a memory file
// system never; as root, fresh ext2 and ext4 images mounted on loop devices too. Without a
// journal, what the image holds once a group and a single file were committed (the disk as
// a power cut would leave it) passes the check made at the next start, files whole: a file
// linked from no name was lost there when its link count stayed in memory.
TEST(WholeFileTest, AFolderSyncCarriesFileSizesOnlyWhereAJournalKeepsThem) {
  std::ifstream mounts("/proc/self/mounts");
  std::string device, point, type;
  int ext = 0;
  for (std::string line; std::getline(mounts, line);) {
    std::istringstream fields(line);
    fields >> device >> point >> type;
    if (type != "ext2" && type != "ext3" && type != "ext4") continue;
    struct stat st {};
    if (::stat(point.c_str(), &st) != 0) continue;
    char target[PATH_MAX] = {};
    const std::string link = "/sys/dev/block/" + std::to_string(major(st.st_dev)) + ":" + std::to_string(minor(st.st_dev));
    if (::readlink(link.c_str(), target, sizeof target - 1) <= 0) continue;
    const std::string options = testkit::ReadFile("/proc/fs/ext4/" + fs::path(target).filename().string() + "/options");
    if (options.empty()) continue;
    ++ext;
    EXPECT_EQ(FolderSyncKeepsFileSizes(point), options.find("\ndata=") != std::string::npos) << line << "\n" << options;
  }
  RecordProperty("ext_mounts", ext);
  if (fs::is_directory("/dev/shm")) {
    EXPECT_FALSE(FolderSyncKeepsFileSizes("/dev/shm"));
  }

  if (::geteuid() != 0 || std::system("command -v mke2fs >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "loop-mounted images need root and mke2fs";
  const struct {
    const char* kind;
    const char* options;
    bool journal;
  } kinds[] = {{"ext2", "-t ext2", false}, {"ext4", "-t ext4", true}, {"ext4-nojournal", "-t ext4 -O ^has_journal", false}};
  for (const auto& [kind, options, journal] : kinds) {
    SCOPED_TRACE(kind);
    const std::string image = std::string(kind) + ".img", folder = fs::absolute(kind).string();
    fs::create_directory(folder);
    const std::string make =
        "truncate -s 16M " + image + " && mke2fs -q -F " + options + " " + image + " >mke2fs.out 2>&1";
    ASSERT_EQ(std::system(make.c_str()), 0) << testkit::ReadFile("mke2fs.out");
    if (std::system(("mount -o loop " + image + " " + folder + " >mount.out 2>&1").c_str()) != 0)
      GTEST_SKIP() << "no loop mount here: " << testkit::ReadFile("mount.out");
    struct Unmount {
      std::string folder;
      ~Unmount() { (void)!std::system(("umount " + folder + " >/dev/null 2>&1").c_str()); }
    } unmount{folder};
    EXPECT_EQ(FolderSyncKeepsFileSizes(folder), journal);
    testkit::WriteFile(folder + "/b.txt", "old b");
    testkit::WriteFile(folder + "/c.txt", "old c");
    ASSERT_EQ(std::system("sync"), 0);
    // A group's files there are whole in place, however they are synced; a single file too,
    // unnamed and named.
    WholeFile a, b, c, d;
    ASSERT_TRUE(a.Open(folder + "/a.txt") && a.Write("a") && b.Open(folder + "/b.txt") && b.Write("b"));
    WholeFileGroup group;
    group.Add(a);
    group.Add(b);
    EXPECT_TRUE(group.Commit());
    ASSERT_TRUE(c.Open(folder + "/c.txt") && c.Write("c") && d.OpenNamed(folder + "/d.txt") && d.Write("d"));
    EXPECT_TRUE(c.Commit());
    EXPECT_TRUE(d.Commit());
    EXPECT_EQ(testkit::ReadFile(folder + "/a.txt") + testkit::ReadFile(folder + "/b.txt") +
                  testkit::ReadFile(folder + "/c.txt") + testkit::ReadFile(folder + "/d.txt"),
              "abcd");
    if (journal) continue;  // the journal on the image is replayed by a mount, not by a copy's check
    const std::string cut = std::string(kind) + "-cut.img";
    ASSERT_EQ(std::system(("cp " + image + " " + cut).c_str()), 0);
    int check = std::system(("e2fsck -fp " + cut + " >e2fsck.out 2>&1").c_str());
    if (!(WIFEXITED(check) && WEXITSTATUS(check) <= 1)) {
      // Without a journal an unlink is two writes the kernel flushes in its own order: the
      // hidden name of an earlier file, dropped once the new one was in place, may reach the
      // disk before that inode's link count does, and the start-up check leaves the orphan to
      // a manual run. Put right so, every file must still be whole under its own name.
      const std::string preen = testkit::ReadFile("e2fsck.out");
      ASSERT_NE(preen.find("Unattached inode"), std::string::npos) << preen;
      check = std::system(("e2fsck -fy " + cut + " >e2fsck.out 2>&1").c_str());
      ASSERT_TRUE(WIFEXITED(check) && WEXITSTATUS(check) <= 1) << preen << testkit::ReadFile("e2fsck.out");
    }
    for (const char* name : {"a", "b", "c", "d"}) {
      const std::string read = "debugfs -R 'cat /" + std::string(name) + ".txt' " + cut + " 2>/dev/null >lido.out";
      ASSERT_EQ(std::system(read.c_str()), 0);
      EXPECT_EQ(testkit::ReadFile("lido.out"), name) << testkit::ReadFile("e2fsck.out");
    }
  }
}

// A group stopped as one of its files is about to take its name (the test kit's preload
// stops it there), then ended by a signal: SIGTERM or SIGHUP leave every earlier file or
// every new one (always the new ones when the last name was on its way), nothing hidden;
// SIGKILL leaves the new first file beside earlier ones, which the next sweep of the folder
// puts right: every earlier file back, the new names gone. With and without hard links (the
// earlier files then kept as copies).
TEST(WholeFileTest, AGroupEndedWhileItsFilesTakeTheirNamesIsLeftAllOldOrAllNew) {
  const std::vector<std::string> nomes{"a.txt", "b.txt", "c.txt"};  // b.txt has no earlier file
  if (const char* pasta = std::getenv("KESTRO_GRUPO_PARADO")) {
    ASSERT_TRUE(EndOnInterrupt(nullptr, 3));
    WholeFile a, b, c;
    WholeFileGroup group;
    for (size_t i = 0; i < nomes.size(); ++i) {
      WholeFile* f = std::vector<WholeFile*>{&a, &b, &c}[i];
      ASSERT_TRUE(f->Open(std::string(pasta) + "/" + nomes[i]));
      ASSERT_TRUE(f->Write("novo " + nomes[i]));
      group.Add(*f);
    }
    (void)group.CommitAll();
    if (Interrupted()) for (;;) ::pause();  // the last words end the process
    return;
  }
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  const auto velhos = [&] {
    return testkit::ReadFile("g/a.txt") == "velho a.txt" && !fs::exists("g/b.txt") &&
           testkit::ReadFile("g/c.txt") == "velho c.txt";
  };
  const auto novos = [&] {
    for (const std::string& n : nomes)
      if (!fs::exists("g/" + n) || testkit::ReadFile("g/" + n) != "novo " + n) return false;
    return true;
  };
  // The earlier set, the new one, or either of them whole (a signal taken only after the next
  // name was given lets the group end).
  enum Fica { kVelho, kNovo, kUmOuOutro };
  const struct {
    const char* parada;
    int sinal;
    Fica fica;
  } casos[] = {
      {"b.txt", SIGTERM, kUmOuOutro}, {"b.txt", SIGHUP, kUmOuOutro}, {"c.txt", SIGTERM, kNovo},
      {"c.txt", SIGHUP, kNovo},       {"b.txt", SIGKILL, kVelho},    {"c.txt", SIGKILL, kVelho},
  };
  for (const bool links : {true, false})
    for (const auto& c : casos) {
      const std::string onde = std::string(c.parada) + " " + strsignal(c.sinal) + (links ? "" : " no links");
      fs::remove_all("g");
      fs::create_directories("g");
      testkit::WriteFile("g/a.txt", "velho a.txt");
      testkit::WriteFile("g/c.txt", "velho c.txt");
      std::vector<std::string> env = testkit::AmbientePreload();
      env.push_back("KESTRO_GRUPO_PARADO=" + fs::absolute("g").string());
      env.push_back(std::string("KESTRO_INTERROMPE==") + c.parada);
      if (!links) env.emplace_back("KESTRO_SEM_LINK=1");
      const pid_t filho = testkit::StartProgram(
          {self, "--gtest_filter=WholeFileTest.AGroupEndedWhileItsFilesTakeTheirNames*"}, env, "filho.out");
      ASSERT_GT(filho, 0);
      const int status = testkit::SignalWhenStopped(filho, c.sinal);
      if (c.sinal == SIGKILL) {
        ASSERT_TRUE(WIFSIGNALED(status)) << onde << "\n" << testkit::ReadFile("filho.out");
        // Killed with the first file in place: the next sweep puts the earlier set back.
        EXPECT_EQ(testkit::ReadFile("g/a.txt"), "novo a.txt") << onde;
        EXPECT_GT(SweepTemporaries("g", 0), 0u) << onde;
      } else {
        ASSERT_TRUE(WIFEXITED(status)) << onde << "\n" << testkit::ReadFile("filho.out");
        EXPECT_EQ(WEXITSTATUS(status), 3) << onde << "\n" << testkit::ReadFile("filho.out");
      }
      const bool ficouNovo = novos();
      EXPECT_TRUE(ficouNovo || velhos()) << onde;
      if (c.fica != kUmOuOutro) {
        EXPECT_EQ(ficouNovo, c.fica == kNovo) << onde;
      }
      EXPECT_TRUE(testkit::HiddenTemporaries("g").empty()) << onde;
      EXPECT_EQ(EntriesIn("g"), ficouNovo ? 3 : 2) << onde;
    }
}

// Files tied in a group put in place file by file (a file and its second name; an index and
// its parts, each tied to the index) take their names together across a kill too: killed as
// the second tied name is given, the next sweep puts back the earlier files of every tied
// name and removes the new ones, leaving no hidden file. An untied file of the group keeps
// its own name as given.
TEST(WholeFileTest, TiedFilesKilledBetweenTheirNamesAreAllPutBackByTheNextSweep) {
  if (const char* pasta = std::getenv("KESTRO_EMPATE_PARADO")) {
    const std::string em = std::string(pasta) + "/";
    WholeFile solto, registros, segundo, indice, parte1, parte2;
    WholeFileGroup group;
    const auto escreve = [&](WholeFile& f, const char* nome) {
      ASSERT_TRUE(f.Open(em + nome));
      ASSERT_TRUE(f.Write(std::string("novo ") + nome));
      group.Add(f);
    };
    escreve(solto, "solto.txt");
    if (std::getenv("KESTRO_EMPATE_PAR") != nullptr) {
      escreve(registros, "ctp.txt");
      ASSERT_TRUE(segundo.OpenAsLinkOf(registros, em + "tdm.txt"));
      group.Add(segundo);
      group.Tie(registros, segundo);
    } else {
      escreve(indice, "mfd0.txt");
      escreve(parte1, "mfd1.txt");
      escreve(parte2, "mfd2.txt");
      group.Tie(indice, parte1);
      group.Tie(indice, parte2);
    }
    (void)group.Commit();
    return;
  }
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  const struct {
    const char* caso;
    bool par;
    const char* parada;
    bool links;
    std::vector<std::string> tied;  // in the order given
  } casos[] = {
      {"pair", true, "tdm.txt", true, {"ctp.txt", "tdm.txt"}},
      {"chain, first part", false, "mfd1.txt", true, {"mfd0.txt", "mfd1.txt", "mfd2.txt"}},
      {"chain, last part", false, "mfd2.txt", true, {"mfd0.txt", "mfd1.txt", "mfd2.txt"}},
      {"chain, no links", false, "mfd1.txt", false, {"mfd0.txt", "mfd1.txt", "mfd2.txt"}},
  };
  for (const auto& c : casos) {
    fs::remove_all("t");
    fs::create_directories("t");
    // mfd1.txt has no earlier file: the new one must go.
    std::vector<std::string> earlier{"solto.txt", "ctp.txt", "tdm.txt", "mfd0.txt", "mfd2.txt"};
    for (const std::string& n : earlier) testkit::WriteFile("t/" + n, "velho " + n);
    std::vector<std::string> env = testkit::AmbientePreload();
    env.push_back("KESTRO_EMPATE_PARADO=" + fs::absolute("t").string());
    env.push_back(std::string("KESTRO_INTERROMPE==") + c.parada + ":KILL");
    if (c.par) env.emplace_back("KESTRO_EMPATE_PAR=1");
    if (!c.links) env.emplace_back("KESTRO_SEM_LINK=1");
    const pid_t filho = testkit::StartProgram(
        {self, "--gtest_filter=WholeFileTest.TiedFilesKilledBetweenTheirNames*"}, env, "filho.out");
    ASSERT_GT(filho, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(filho, &status, 0), filho);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << c.caso << "\n" << testkit::ReadFile("filho.out");
    // Killed with the first tied name given.
    EXPECT_EQ(testkit::ReadFile("t/" + c.tied.front()), "novo " + c.tied.front()) << c.caso;
    EXPECT_GT(SweepTemporaries("t", 0), 0u) << c.caso;
    for (const std::string& n : c.tied) {
      if (std::find(earlier.begin(), earlier.end(), n) != earlier.end()) {
        EXPECT_EQ(testkit::ReadFile("t/" + n), "velho " + n) << c.caso << " " << n;
      } else {
        EXPECT_FALSE(fs::exists("t/" + n)) << c.caso << " " << n;
      }
    }
    EXPECT_EQ(testkit::ReadFile("t/solto.txt"), "novo solto.txt") << c.caso;
    EXPECT_TRUE(testkit::HiddenTemporaries("t").empty()) << c.caso;
    EXPECT_EQ(EntriesIn("t"), static_cast<int>(earlier.size())) << c.caso;
  }
}

// The note a killed group left is read by the sweep of its own folder only as far as it
// goes: a whole note puts the earlier file back over the new one; a note cut short (written
// before any name was given), one that names a file of another folder or an earlier file
// that is no hidden name of its own final one moves nothing. The note and the killed
// process's hidden files go in every case.
TEST(WholeFileTest, TheSweepPutsBackOnlyWhatAWholeNoteOfItsOwnFolderNames) {
  const pid_t morto = fork();
  if (morto == 0) _exit(0);
  ASSERT_GT(morto, 0);
  ::waitpid(morto, nullptr, 0);
  const std::string id = "~kestro-" + std::to_string(morto) + "-1-";
  const std::string guardado = ".a.txt." + id + "1.tmp";
  const auto membro = [](unsigned long long inode, const std::string& final, const std::string& kept) {
    return std::to_string(inode) + " " + std::to_string(final.size()) + " " + std::to_string(kept.size()) + "\n" +
           final + kept + "\n";
  };
  const struct {
    const char* caso;
    std::string final, kept;
    bool inteira;
    bool volta;  // a.txt is the earlier file again
  } casos[] = {
      {"whole", "a.txt", guardado, true, true},
      {"cut short", "a.txt", guardado, false, false},
      {"another folder", "../fora/a.txt", "../fora/" + guardado, true, false},
      {"not a hidden name of its own", "a.txt", "b.txt", true, false},
  };
  for (const auto& c : casos) {
    fs::remove_all("n");
    fs::remove_all("fora");
    fs::create_directories("n");
    fs::create_directories("fora");
    for (const char* pasta : {"n/", "fora/"}) {
      testkit::WriteFile(std::string(pasta) + "a.txt", "novo");
      testkit::WriteFile(std::string(pasta) + guardado, "velho");
      testkit::WriteFile(std::string(pasta) + "b.txt", "de outro");
    }
    struct stat st {};
    ASSERT_EQ(::stat(c.final.find('/') == std::string::npos ? "n/a.txt" : "fora/a.txt", &st), 0);
    std::string nota = "grupo 1\n" + membro(st.st_ino, c.final, c.kept);
    if (c.inteira) nota += "fim\n";
    testkit::WriteFile("n/.a.txt." + id + "2.grp", nota);
    SweepTemporaries("n", 0);
    EXPECT_EQ(testkit::ReadFile("n/a.txt"), c.volta ? "velho" : "novo") << c.caso;
    EXPECT_EQ(testkit::ReadFile("n/b.txt"), "de outro") << c.caso;
    EXPECT_EQ(testkit::ReadFile("fora/a.txt"), "novo") << c.caso;
    EXPECT_EQ(testkit::ReadFile("fora/" + guardado), "velho") << c.caso;
    EXPECT_TRUE(testkit::HiddenTemporaries("n").empty()) << c.caso;
  }
}

// A complete work file taken as an output is moved beside its final name, not copied: the
// earlier file stays until the group puts it in place; a missing one says so.
TEST(WholeFileTest, AnAdoptedWorkFileIsMovedNotCopiedAndTakesItsNameWithItsGroup) {
  fs::create_directories("adota/temp");
  fs::create_directories("adota/saida");
  testkit::WriteFile("adota/temp/MFD_001.txt", "listing");
  testkit::WriteFile("adota/saida/MFD_001.txt", "earlier");
  const auto inode = [](const char* path) {
    struct stat st {};
    return ::stat(path, &st) == 0 ? st.st_ino : ino_t{0};
  };
  const ino_t work = inode("adota/temp/MFD_001.txt");
  WholeFile adopted, missing;
  ASSERT_TRUE(adopted.Adopt("adota/temp/MFD_001.txt", "adota/saida/MFD_001.txt"));
  EXPECT_FALSE(fs::exists("adota/temp/MFD_001.txt"));
  EXPECT_EQ(testkit::ReadFile("adota/saida/MFD_001.txt"), "earlier");
  EXPECT_FALSE(missing.Adopt("adota/temp/MFD_002.txt", "adota/saida/MFD_002.txt"));
  EXPECT_EQ(missing.lastError(), ENOENT);
  WholeFileGroup group;
  group.Add(adopted);
  EXPECT_TRUE(group.Commit());
  EXPECT_EQ(testkit::ReadFile("adota/saida/MFD_001.txt"), "listing");
  EXPECT_EQ(inode("adota/saida/MFD_001.txt"), work);
  EXPECT_FALSE(fs::exists("adota/saida/MFD_002.txt"));
  EXPECT_TRUE(testkit::HiddenTemporaries("adota").empty());
}

// A second name of a complete file takes its place with the first, the bytes written once;
// both earlier files stay until then, and a second name abandoned leaves the first alone. For
// an unnamed first file, and for a named one (whose writer may have made it anew).
TEST(WholeFileTest, ASecondNameIsTheSameFileAndTakesItsPlaceWithTheFirst) {
  const auto inode = [](const char* path) {
    struct stat st {};
    return ::stat(path, &st) == 0 ? st.st_ino : ino_t{0};
  };
  for (const bool named : {false, true}) {
    SCOPED_TRACE(named);
    fs::remove_all("par");  // the last round's pair is one file
    fs::create_directories("par");
    testkit::WriteFile("par/CTP.txt", "earlier records");
    testkit::WriteFile("par/TDM.txt", "earlier fiscal");
    WholeFile first, second, abandoned;
    ASSERT_TRUE(named ? first.OpenNamed("par/CTP.txt") : first.Open("par/CTP.txt"));
    ASSERT_TRUE(first.Write("records"));
    ASSERT_TRUE(second.OpenAsLinkOf(first, "par/TDM.txt"));
    ASSERT_TRUE(abandoned.OpenAsLinkOf(first, "par/OTHER.txt"));
    abandoned.Abort();
    EXPECT_EQ(testkit::ReadFile("par/CTP.txt"), "earlier records");
    EXPECT_EQ(testkit::ReadFile("par/TDM.txt"), "earlier fiscal");
    WholeFileGroup group;
    group.Add(first);
    group.Add(second);
    ASSERT_TRUE(group.Commit());
    EXPECT_EQ(testkit::ReadFile("par/TDM.txt"), "records");
    EXPECT_EQ(inode("par/CTP.txt"), inode("par/TDM.txt"));
    EXPECT_FALSE(fs::exists("par/OTHER.txt"));
    EXPECT_TRUE(testkit::HiddenTemporaries("par").empty());
  }
}

// Two files tied in a group (a file and its second name) take their names together or
// neither does, whichever fails, while the group's other files go in (where files are
// synced with their whole file system, lost writes fail its sync, and so the other files
// there too); the bytes of a second name are synced once, through the first, whose failed
// sync is the second's.
TEST(WholeFileTest, TiedFilesTakeTheirNamesTogetherOrNeither) {
  const char* caso = std::getenv("KESTRO_PAR_CASO");
  if (caso == nullptr) {
    for (const char* c : {"KESTRO_PAR_CASO=primeiro KESTRO_SO_NOMEADOS=1 KESTRO_FALHA_SYNC=CTP",
                          "KESTRO_PAR_CASO=uma KESTRO_SO_NOMEADOS=1 KESTRO_FALHA_SYNC=TDM",
                          "KESTRO_PAR_CASO=segundo KESTRO_SEM_LINK=1 KESTRO_FALHA_SYNC=TDM",
                          "KESTRO_PAR_CASO=nome", "KESTRO_PAR_CASO=nome KESTRO_SEM_LINK=1"})
      EmFilhoComPreload(c, "WholeFileTest.TiedFilesTake*");
    return;
  }
  const std::string quando = caso;
  fs::remove_all("atado");
  fs::create_directories("atado");
  testkit::WriteFile("atado/CTP.txt", "earlier records");
  if (quando == "nome") fs::create_directories("atado/TDM.txt/x");  // a name that cannot be replaced
  else testkit::WriteFile("atado/TDM.txt", "earlier fiscal");
  WholeFile first, second, other;
  ASSERT_TRUE(first.Open("atado/CTP.txt"));
  ASSERT_TRUE(first.Write("records"));
  if (!second.OpenAsLinkOf(first, "atado/TDM.txt")) {
    ASSERT_TRUE(second.Open("atado/TDM.txt"));
    ASSERT_TRUE(second.Write("records"));
  }
  ASSERT_TRUE(other.Open("atado/z.txt"));
  ASSERT_TRUE(other.Write("other"));
  WholeFileGroup group;
  group.Add(first);
  group.Add(second);
  group.Add(other);
  group.Tie(first, second);
  EXPECT_EQ(group.Commit(), quando == "uma");
  if (FolderSyncsWholeFileSystem("atado") && (quando == "primeiro" || quando == "segundo")) {
    EXPECT_EQ(other.lastError(), EIO);
    EXPECT_FALSE(fs::exists("atado/z.txt"));
  } else {
    EXPECT_EQ(testkit::ReadFile("atado/z.txt"), "other");
  }
  if (quando == "uma") {
    EXPECT_EQ(first.lastError(), 0);
    EXPECT_EQ(second.lastError(), 0);
    EXPECT_EQ(testkit::ReadFile("atado/TDM.txt"), "records");
  } else {
    const struct {
      const char* caso;
      int primeiro, segundo;
    } esperados[] = {{"primeiro", EIO, EIO}, {"segundo", ECANCELED, EIO}, {"nome", ECANCELED, EISDIR}};
    for (const auto& e : esperados) {
      if (quando != e.caso) continue;
      EXPECT_EQ(first.lastError(), e.primeiro);
      EXPECT_EQ(second.lastError(), e.segundo);
    }
    EXPECT_FALSE(first.placed());
    EXPECT_FALSE(second.placed());
    EXPECT_EQ(testkit::ReadFile("atado/CTP.txt"), "earlier records");
    if (quando != "nome") {
      EXPECT_EQ(testkit::ReadFile("atado/TDM.txt"), "earlier fiscal");
    }
  }
  EXPECT_TRUE(testkit::HiddenTemporaries("atado").empty());
}

// Files tied in a chain to the first (a listing's parts to its index) give way all together
// whichever fails, one already placed before the failure too.
TEST(WholeFileTest, FilesTiedToOneGiveWayTogether) {
  fs::create_directories("cadeia/MFD_003.txt/x");  // a name that cannot be replaced
  testkit::WriteFile("cadeia/MFD_001.txt", "earlier part");
  WholeFile indice, parte, ultima;
  WholeFileGroup group;
  for (auto [f, nome] : {std::pair{&indice, "MFD_000.txt"}, {&parte, "MFD_001.txt"}, {&ultima, "MFD_003.txt"}}) {
    ASSERT_TRUE(f->Open(std::string("cadeia/") + nome));
    ASSERT_TRUE(f->Write(nome));
    group.Add(*f);
  }
  group.Tie(indice, parte);
  group.Tie(indice, ultima);
  EXPECT_FALSE(group.Commit());
  EXPECT_EQ(ultima.lastError(), EISDIR);
  EXPECT_EQ(indice.lastError(), ECANCELED);
  EXPECT_EQ(parte.lastError(), ECANCELED);
  EXPECT_FALSE(fs::exists("cadeia/MFD_000.txt"));
  EXPECT_EQ(testkit::ReadFile("cadeia/MFD_001.txt"), "earlier part");
  EXPECT_TRUE(testkit::HiddenTemporaries("cadeia").empty());
}

// Where files are synced with their whole file system, a sync of it that failed after a file
// was opened (the writes it lost may have been that file's) fails that file at its group's
// commit, though the group's own sync passes; a file opened after that failure goes in. Run
// in a child under the test kit's preload, which loses the writes of one file.
TEST(WholeFileTest, AFileSystemSyncThatFailedSinceAFileWasOpenedFailsThatFile) {
  fs::create_directories("perda");
  if (!FolderSyncsWholeFileSystem("perda")) GTEST_SKIP() << "files are synced one by one here";
  if (std::getenv("KESTRO_PERDA") == nullptr) {
    EmFilhoComPreload("KESTRO_PERDA=1 KESTRO_FALHA_SYNC=perdido", "WholeFileTest.AFileSystemSyncThatFailed*");
    return;
  }
  WholeFile antes, perdido, depois;
  ASSERT_TRUE(antes.Open("perda/antes.txt") && antes.Write("antes"));
  ASSERT_TRUE(perdido.OpenNamed("perda/perdido.txt") && perdido.Write("perdido"));
  WholeFileGroup primeiro;
  primeiro.Add(perdido);
  EXPECT_FALSE(primeiro.Commit());
  EXPECT_EQ(perdido.lastError(), EIO);
  ASSERT_TRUE(depois.Open("perda/depois.txt") && depois.Write("depois"));
  WholeFileGroup segundo;
  segundo.Add(antes);
  segundo.Add(depois);
  EXPECT_FALSE(segundo.Commit());
  EXPECT_EQ(antes.lastError(), EIO);
  EXPECT_EQ(depois.lastError(), 0);
  EXPECT_FALSE(fs::exists("perda/antes.txt"));
  EXPECT_FALSE(fs::exists("perda/perdido.txt"));
  EXPECT_EQ(testkit::ReadFile("perda/depois.txt"), "depois");
  EXPECT_TRUE(testkit::HiddenTemporaries("perda").empty());
}

// Files written in many pieces have their writeback started on the way (by a thread of its
// own, with copies of their descriptors): what takes the name is still every byte, in order,
// for a file written piece by piece, one whose writer wrote through its descriptor and was
// parked between, and a copy made in pieces. No descriptor is left held after the commit.
TEST(WholeFileTest, FilesWrittenInManyPiecesAreWholeAndHoldNoDescriptorAfterwards) {
  fs::create_directory("grande");
  // A group's commit first waits for the writebacks under way (an earlier test's among them).
  ASSERT_TRUE(WholeFileGroup().Commit());
  const int before = EntriesIn("/proc/self/fd");
  std::string piece(64 << 10, '\0');
  std::string expected;
  for (int i = 0; i < 320; ++i) {  // 20 MiB
    for (size_t j = 0; j < piece.size(); ++j) piece[j] = static_cast<char>('A' + (i + j) % 26);
    expected += piece;
  }
  WholeFile written, direct, copy;
  ASSERT_TRUE(written.Open("grande/escrito.txt"));
  ASSERT_TRUE(direct.Open("grande/direto.txt"));
  for (size_t at = 0; at < expected.size(); at += piece.size()) {
    ASSERT_TRUE(written.Write(expected.data() + at, piece.size()));
    ASSERT_EQ(::write(direct.fd(), expected.data() + at, piece.size()), static_cast<ssize_t>(piece.size()));
    direct.NoteWritten(piece.size());
    if (at == expected.size() / 2) {
      ASSERT_TRUE(direct.Park() && direct.Resume());
    }
  }
  testkit::WriteFile("fonte.txt", expected);
  ASSERT_TRUE(copy.Open("grande/copia.txt"));
  ASSERT_TRUE(CopyInto("fonte.txt", copy));
  WholeFileGroup group;
  for (WholeFile* f : {&written, &direct, &copy}) group.Add(*f);
  ASSERT_TRUE(group.Commit());
  for (const char* name : {"grande/escrito.txt", "grande/direto.txt", "grande/copia.txt"})
    EXPECT_TRUE(testkit::ReadFile(name) == expected) << name;
  EXPECT_TRUE(testkit::HiddenTemporaries("grande").empty());
  EXPECT_EQ(EntriesIn("/proc/self/fd"), before);
}

// A process forked while writebacks are under way (a program that starts another) writes
// and commits its own files: the writeback thread's lock and queue are not inherited held.
TEST(WholeFileTest, AForkedProcessWritesWholeFilesWhileItsParentsWritebacksRun) {
  fs::create_directory("filho");
  const std::string block(1 << 20, 'x');
  WholeFile parent;
  ASSERT_TRUE(parent.Open("filho/pai.txt"));
  for (int round = 0; round < 8; ++round) {
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(parent.Write(block));
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::alarm(60);  // a child that hangs fails the test, well within the run's own bound
      WholeFile child;
      bool ok = child.Open("filho/filho" + std::to_string(round) + ".txt");
      for (int i = 0; ok && i < 4; ++i) ok = child.Write(block);
      WholeFileGroup group;  // waits for the writebacks it queued
      group.Add(child);
      ok = ok && group.Commit();
      ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << round;
    EXPECT_EQ(fs::file_size("filho/filho" + std::to_string(round) + ".txt"), 4u * block.size());
  }
  ASSERT_TRUE(parent.Commit());
  EXPECT_EQ(fs::file_size("filho/pai.txt"), 32u * block.size());
}

}  // namespace
}  // namespace platform
