#include "testing/files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>

namespace testkit {

void EmptyTestFolders() {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (const char* sistema = std::getenv("KESTRO_CONFIG_DIR"); sistema != nullptr && *sistema != '\0')
    for (const auto& e : fs::directory_iterator(sistema, ec)) fs::remove_all(e.path(), ec);
  for (const auto& e : fs::directory_iterator(fs::current_path(), ec)) fs::remove_all(e.path(), ec);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + path);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

int WithFileSizeLimit(std::size_t bytes, const std::function<int()>& call) {
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  // The signal would end the process; the failed write is what the test looks at.
  const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
  rlimit limit = old;
  limit.rlim_cur = static_cast<rlim_t>(bytes);
  setrlimit(RLIMIT_FSIZE, &limit);
  const int result = call();
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, oldHandler);
  return result;
}

pid_t StartProgram(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv,
                   const std::string& outputFile, const std::string& folder) {
  namespace fs = std::filesystem;
  // Everything the child needs is made before the fork: after it, only system calls.
  std::vector<std::string> args(argv);
  args[0] = fs::absolute(args[0]).string();
  std::vector<std::string> env(extraEnv);
  for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
  std::vector<char*> argp, envp;
  for (auto& a : args) argp.push_back(a.data());
  argp.push_back(nullptr);
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  const std::string where = fs::absolute(folder).string(), output = fs::absolute(outputFile).string();
  const pid_t pid = fork();
  if (pid == 0) {
    const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int none = open("/dev/null", O_RDONLY);
    if (out < 0 || none < 0 || dup2(none, 0) < 0 || dup2(out, 1) < 0 || dup2(out, 2) < 0 || chdir(where.c_str()) != 0)
      _exit(126);
    // Started as a shell starts a command in the foreground: a test binary run in the
    // background was given SIGINT ignored, which the program would keep.
    for (const int s : {SIGINT, SIGTERM, SIGHUP}) signal(s, SIG_DFL);
    execve(argp[0], argp.data(), envp.data());
    _exit(127);
  }
  return pid;
}

namespace {

// The thread the test kit's preload library stopped at its file (named so meanwhile); 0 when
// none is.
pid_t StoppedThread(pid_t pid) {
  namespace fs = std::filesystem;
  std::error_code ec;
  for (auto it = fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec);
       !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::ifstream comm(it->path() / "comm");
    std::string nome;
    if (std::getline(comm, nome) && nome == "kestro-parada") return static_cast<pid_t>(std::stol(it->path().filename()));
  }
  return 0;
}

}  // namespace

int SignalWhenStopped(pid_t pid, int signal) {
  int status = 0;
  if (waitpid(pid, &status, WUNTRACED) != pid || !WIFSTOPPED(status)) return -1;
  // To the thread that stopped: it handles the signal before it goes on, as a signal that
  // came while it was at that file. Sent to the process, another thread may take it and
  // handle it only after the stopped one went on past its next check.
  const pid_t thread = signal != SIGKILL ? StoppedThread(pid) : 0;
  if (thread > 0)
    syscall(SYS_tgkill, pid, thread, signal);
  else
    kill(pid, signal);
  if (signal != SIGKILL) kill(pid, SIGCONT);
  return waitpid(pid, &status, 0) == pid ? status : -1;
}

std::vector<std::string> HiddenTemporaries(const std::string& folder) {
  namespace fs = std::filesystem;
  std::vector<std::string> found;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name[0] == '.' && name.size() > 4 &&
        (name.compare(name.size() - 4, 4, ".tmp") == 0 || name.compare(name.size() - 4, 4, ".grp") == 0))
      found.push_back(it->path().string());
  }
  return found;
}

namespace {

// A process's start time (/proc/<pid>/stat, field 22), "" when it cannot be read.
std::string StartOf(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  if (!std::getline(f, stat)) return {};
  std::size_t pos = stat.rfind(')');
  if (pos == std::string::npos) return {};
  ++pos;
  for (int field = 3; field <= 22; ++field) {
    pos = stat.find(' ', pos);
    if (pos == std::string::npos) return {};
    ++pos;
  }
  return stat.substr(pos, stat.find(' ', pos) - pos);
}

// The id of a process that has ended.
pid_t EndedProcess() {
  const pid_t pid = fork();
  if (pid == 0) _exit(0);
  if (pid < 0) throw std::runtime_error("fork failed");
  waitpid(pid, nullptr, 0);
  return pid;
}

}  // namespace

LiveProcess::LiveProcess() {
  pid_ = fork();
  if (pid_ == 0) {
    for (;;) pause();
  }
  if (pid_ < 0) throw std::runtime_error("fork failed");
  const std::string start = StartOf(pid_);
  if (start.empty()) throw std::runtime_error("no start time for " + std::to_string(pid_));
  identity_ = std::to_string(pid_) + "-" + start;
}

LiveProcess::~LiveProcess() {
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
}

std::vector<SweptName> SweepCases(const std::string& name, const LiveProcess& live) {
  const std::string dead = std::to_string(EndedProcess());
  const std::string livePid = live.identity().substr(0, live.identity().find('-'));
  const std::string ours = "." + name + ".~kestro-";
  return {
      {".relatorio.2024-05-17.tmp", false},
      {".copia.1-1-1.tmp", false},
      {".backup.2019.1.tmp", false},
      {"." + name + "." + dead + "-1-7.tmp", false},  // an older version's form
      {"." + name + "." + dead + ".7.tmp", false},
      {ours + live.identity() + "-7.tmp", false},  // a writer at work
      {ours + "4194304-1-7.tmp", false},  // above every Linux machine's pids
      // Above this machine's pid_max perhaps, as from a machine with a higher ceiling that
      // shares the folder: no live process here.
      {ours + "4194303-1-7.tmp", true},
      {ours + "0-1-7.tmp", false},
      {ours + dead + "-1000000000000000-7.tmp", false},  // started after now
      {ours + dead + "-" + std::string(25, '9') + "-7.tmp", false},
      {ours + "0" + dead + "-1-7.tmp", false},
      {ours + dead + "-01-7.tmp", false},
      {ours + dead + "-1-7-8.tmp", false},
      {ours + dead + "-1.tmp", false},
      {ours + dead + "-1-x7.tmp", false},
      {ours + dead + "-1-7.tmp.tmp", false},
      {".~kestro-" + dead + "-1-7.tmp", false},  // no name before it
      {"." + name + ".~Kestro-" + dead + "-1-7.tmp", false},
      {name + ".~kestro-" + dead + "-1-7.tmp", false},  // not hidden
      {ours + dead + "-1-7.tmp", true},  // a killed writer's
      {"." + name + ".2.~kestro-" + dead + "-1-0.tmp", true},
      {ours + livePid + "-1-9.tmp", true},  // its id came back to another process
  };
}

std::vector<std::string> TiedOutputsAlone(const std::string& folder) {
  std::set<std::string> ctp, tdm, indice, parte;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    const std::string n = e.path().filename().string();
    if (n.rfind("CTP_12345678_", 0) == 0) ctp.insert(n.substr(13, 12));
    if (n.rfind("TDM345678_20", 0) == 0) tdm.insert(n.substr(12, 6) + n.substr(19, 6));
    if (n.rfind("MFD_000_", 0) == 0) indice.insert(n.substr(8));
    if (n.rfind("MFD_001_", 0) == 0) parte.insert(n.substr(8));
  }
  std::vector<std::string> sozinhos;
  const auto sem = [&sozinhos](const std::set<std::string>& estes, const std::set<std::string>& outros,
                               const std::string& texto) {
    for (const std::string& c : estes)
      if (outros.count(c) == 0) sozinhos.push_back(texto + " " + c);
  };
  sem(ctp, tdm, "CTP_ without TDM:");
  sem(tdm, ctp, "TDM without CTP_:");
  sem(indice, parte, "MFD_000_ without MFD_001_:");
  sem(parte, indice, "MFD_001_ without MFD_000_:");
  return sozinhos;
}

std::map<std::string, ino_t> FilesWithInodes(const std::string& folder) {
  std::map<std::string, ino_t> files;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    struct stat st {};
    if (::stat(e.path().c_str(), &st) == 0) files[e.path().filename().string()] = st.st_ino;
  }
  return files;
}

std::set<std::string> PlacedSince(const std::string& folder, const std::map<std::string, ino_t>& before) {
  std::set<std::string> placed;
  for (const auto& [name, inode] : FilesWithInodes(folder)) {
    const auto earlier = before.find(name);
    if (earlier == before.end() || earlier->second != inode) placed.insert(name);
  }
  return placed;
}

}  // namespace testkit
