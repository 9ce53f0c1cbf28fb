// Small file helpers for tests: whole-file reads and writes as bytes, a file-size limit, and
// a program started as a process of its own.
#pragma once
#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace testkit {

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);

// Runs `call` while no file of the process may grow beyond `bytes` (as on a full disk:
// writes past it fail with EFBIG), then lifts the limit again.
int WithFileSizeLimit(std::size_t bytes, const std::function<int()>& call);

// Empties the system folder (KESTRO_CONFIG_DIR) and the working folder: a test starts as a
// new process would, whatever an earlier test of the same process stored or left.
void EmptyTestFolders();

// Starts a program (argv[0], a path) in `folder` with the environment's additions ("NAME=value",
// before the test's own), standard input from /dev/null and both output streams into
// `outputFile`; its process id, for waitpid.
pid_t StartProgram(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv,
                   const std::string& outputFile, const std::string& folder = ".");

// Waits for a program started by StartProgram to stop itself (SIGSTOP), sends it the signal
// (and SIGCONT, so that it handles it), then waits for its end; its wait status, or -1 when
// it ended without stopping. Stopped by the test kit's preload library, the thread that
// stopped takes the signal before it goes on.
int SignalWhenStopped(pid_t pid, int signal);

// The hidden files of whole-file writers (".<name>...tmp", a group's note ".<name>...grp")
// under the folder, at any depth.
std::vector<std::string> HiddenTemporaries(const std::string& folder);

// The tied outputs of an output folder that lack their partner, by the run stamp their names
// carry ("CTP_ 261215044913 without TDM", "MFD_000_ ... without MFD_001_"): a records file
// CTP_12345678_<yymmddhhmmss> and its second name TDM345678_<yyyymmdd>_<hhmmss>, a listing's
// index MFD_000_<rest> and its part MFD_001_<rest>. Empty when every one has its partner.
std::vector<std::string> TiedOutputsAlone(const std::string& folder);

// A process of the test's that runs until this goes: its id and start time are a live
// writer's for the sweeps of hidden files.
class LiveProcess {
 public:
  LiveProcess();
  ~LiveProcess();
  LiveProcess(const LiveProcess&) = delete;
  LiveProcess& operator=(const LiveProcess&) = delete;
  // "<pid>-<start time in clock ticks since boot>".
  const std::string& identity() const { return identity_; }

 private:
  pid_t pid_ = -1;
  std::string identity_;
};

// Hidden names beside `name` (a file name, no folder) and whether a sweep of hidden files
// takes them: a killed writer's and one whose id came back goes; a user's of a like form
// (".relatorio.2024-05-17.tmp", ".copia.1-1-1.tmp", an older version's form), names with
// the writers' marker but fields out of range or of another shape, and `live`'s stay.
struct SweptName {
  std::string name;
  bool swept;
};
std::vector<SweptName> SweepCases(const std::string& name, const LiveProcess& live);

// The files of a folder by name with their inode, and those in it now that are new since such
// a look: new names, and earlier names that hold another file.
std::map<std::string, ino_t> FilesWithInodes(const std::string& folder);
std::set<std::string> PlacedSince(const std::string& folder, const std::map<std::string, ino_t>& before);

}  // namespace testkit
