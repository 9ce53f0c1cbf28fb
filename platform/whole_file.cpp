// Whole-or-absent outputs over POSIX descriptors: an unnamed file (O_TMPFILE) linked into
// place, or a hidden name renamed into place; rename(2) replaces the final name in one step
// within a folder, and linkat(2), which will not replace, goes to a hidden name first when
// the final one is taken.
#include "platform/whole_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/utsname.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <climits>
#include <map>
#include <tuple>
#include <fstream>
#include <mutex>
#include <thread>
#include <set>
#include <utility>
#include <vector>

#include "platform/descriptor_copy.h"
#include "platform/interrupt.h"
#include "platform/output_file.h"
#include "platform/paths.h"

namespace platform {
namespace {

// Hidden names of this process not yet in place, for an interrupted process to remove.
// Making a name and noting it are one step under the mutex, so none escapes the removal.
struct Registry {
  std::mutex mutex;
  std::set<std::string> names;
};
Registry& Names() {
  static Registry* registry = new Registry;  // used up to the very end of the process
  return *registry;
}
void Forget(const std::string& name) {
  Registry& r = Names();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.names.erase(name);
}

// A process's start time in clock ticks since boot (/proc/<pid>/stat, field 22): with the
// process id it names one process on this machine, however often ids come back (a fresh
// container numbers its processes from 1 again). 0 when unknown.
unsigned long long StartTime(long pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  if (!std::getline(f, stat)) return 0;
  const size_t end = stat.rfind(')');
  if (end == std::string::npos) return 0;
  size_t pos = end + 2;  // field 3 on
  for (int field = 3; field < 22; ++field) {
    pos = stat.find(' ', pos);
    if (pos == std::string::npos) return 0;
    ++pos;
  }
  unsigned long long value = 0;
  std::from_chars(stat.data() + pos, stat.data() + stat.size(), value);
  return value;
}

// "<pid>-<start time>" of this process (again after a fork).
std::string Identity() {
  static std::mutex m;
  static long pid = -1;
  static std::string text;
  std::lock_guard<std::mutex> lock(m);
  if (pid != ::getpid()) {
    pid = ::getpid();
    text = std::to_string(pid) + "-" + std::to_string(StartTime(pid));
  }
  return text;
}

constexpr int kNameTries = 1000;

// Creates the file under a fresh hidden name beside `final`, noted for removal. The
// descriptor, or -1 with errno set.
int CreateHidden(const std::string& final, mode_t mode, std::string& name) {
  Registry& r = Names();
  for (int i = 0; i < kNameTries; ++i) {
    const std::string candidate = TemporaryPathBeside(final);
    std::lock_guard<std::mutex> lock(r.mutex);
    const int fd = ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0) {
      r.names.insert(candidate);
      name = candidate;
      return fd;
    }
    if (errno != EEXIST) return -1;  // a name left by another process: the next one
  }
  errno = EEXIST;
  return -1;
}

std::string ProcPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// Gives an unnamed file a name: 0, or the errno (EEXIST when the name is taken).
int LinkDescriptor(int fd, const std::string& name) {
  if (::linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0) return 0;
  if (errno == EEXIST) return EEXIST;
  // Without the privilege AT_EMPTY_PATH asks for on older kernels: through its /proc entry.
  if (::linkat(AT_FDCWD, ProcPath(fd).c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
  return errno;
}

// The same under a fresh hidden name beside `final`, noted for removal.
int LinkHidden(int fd, const std::string& final, std::string& name) {
  Registry& r = Names();
  for (int i = 0; i < kNameTries; ++i) {
    const std::string candidate = TemporaryPathBeside(final);
    std::lock_guard<std::mutex> lock(r.mutex);
    const int e = LinkDescriptor(fd, candidate);
    if (e == 0) {
      r.names.insert(candidate);
      name = candidate;
      return 0;
    }
    if (e != EEXIST) return e;
  }
  return EEXIST;
}

// Unnamed files cannot be linked here (found once): every file is named from the start.
std::atomic<bool> unnamedUnusable{false};

std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

int SyncPath(const std::string& path, int flags) {
  Descriptor d{::open(path.c_str(), flags | O_CLOEXEC)};
  if (d.fd < 0) return errno;
  return ::fsync(d.fd) == 0 ? 0 : errno;
}

// Moves a named file over the final name; 0 or the errno (the file then removed). Once an
// interruption began, nothing more takes its name.
int RenameInto(const std::string& name, const std::string& final) {
  const int e = !MayName() ? EINTR : ::rename(name.c_str(), final.c_str()) == 0 ? 0 : errno;
  if (e != 0) ::unlink(name.c_str());
  Forget(name);
  return e;
}

// Whether the files of a group in the folder are made durable by syncs of their whole file
// system: ext2, or ext4 without a journal. There a file's own sync writes its inode's block
// for that file alone (a step of hundreds of files waits for hundreds of writes), and a
// folder's sync writes neither the sizes of files whose data alone were synced nor the link
// count of a file just linked from no name; syncfs writes every dirty inode block once and
// waits once. It reports the file system's writeback errors from Linux 5.8 on.
bool SyncsWholeFileSystem(const std::string& folder) {
  static const bool reports = [] {
    struct utsname u {};
    int major = 0, minor = 0;
    return ::uname(&u) == 0 && std::sscanf(u.release, "%d.%d", &major, &minor) == 2 &&
           (major > 5 || (major == 5 && minor >= 8));
  }();
  constexpr long kExt = 0xEF53;
  struct statfs fs {};
  return reports && ::statfs(folder.c_str(), &fs) == 0 && static_cast<long>(fs.f_type) == kExt &&
         !FolderSyncKeepsFileSizes(folder);
}

}  // namespace

// The sync of a whole file system for the files of groups there (SyncsWholeFileSystem).
// syncfs reports the writeback errors met since its descriptor was opened: the descriptor is
// opened with the first file to be put in place there and kept while any such file is open;
// each file notes how many of its syncs had failed when it was opened, and one that failed
// since then (the error may have been that file's) fails the file too.
class FileSystemPass {
 public:
  // The pass of the file system a file (`device`, its folder) is on; nullptr where files are
  // synced one by one.
  static std::shared_ptr<FileSystemPass> Of(dev_t device, const std::string& folder) {
    if (!SyncsWholeFileSystem(folder)) return nullptr;
    static std::mutex mutex;
    static auto& passes = *new std::map<dev_t, std::weak_ptr<FileSystemPass>>;  // to the end of the process
    std::lock_guard<std::mutex> lock(mutex);
    std::weak_ptr<FileSystemPass>& known = passes[device];
    if (std::shared_ptr<FileSystemPass> pass = known.lock()) return pass;
    Descriptor d{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    struct stat st {};
    if (d.fd < 0 || ::fstat(d.fd, &st) != 0 || st.st_dev != device) return nullptr;
    auto pass = std::make_shared<FileSystemPass>(std::exchange(d.fd, -1));
    known = pass;
    return pass;
  }

  explicit FileSystemPass(int fd) : fd_(fd) {}
  ~FileSystemPass() { ::close(fd_); }
  FileSystemPass(const FileSystemPass&) = delete;
  FileSystemPass& operator=(const FileSystemPass&) = delete;

  unsigned long failures() {
    std::lock_guard<std::mutex> lock(mutex_);
    return failures_;
  }

  // 0 once everything written on the file system is on its disk, or the errno.
  int Sync() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (::syncfs(fd_) == 0) return 0;
    ++failures_;
    return errno;
  }

 private:
  std::mutex mutex_;
  int fd_;
  unsigned long failures_ = 0;
};

// Hidden and unique per process and call, so that listings and wildcard searches of the
// output folder never take a file in progress for an output, and no process meets a name
// another one made.
std::string TemporaryPathBeside(const std::string& finalPath) {
  static std::atomic<unsigned> counter{0};
  const auto slash = finalPath.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : finalPath.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? finalPath : finalPath.substr(slash + 1);
  return folder + "." + name + "." + Identity() + "-" + std::to_string(counter++) + ".tmp";
}

// So that a failed sync of the folder can put the earlier file back; it must not be replaced
// when it cannot be kept.
std::string KeepAside(const std::string& final, int& error, bool syncCopy) {
  error = 0;
  Registry& r = Names();
  int e = 0;
  for (int i = 0; i < kNameTries; ++i) {
    const std::string candidate = TemporaryPathBeside(final);
    std::lock_guard<std::mutex> lock(r.mutex);
    if (::link(final.c_str(), candidate.c_str()) == 0) {
      r.names.insert(candidate);
      return candidate;
    }
    e = errno;
    if (e != EEXIST) break;
  }
  if (e == ENOENT) return {};
  Descriptor earlier{::open(final.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC)};
  struct stat st {};
  if (earlier.fd < 0 || ::fstat(earlier.fd, &st) != 0) {
    if (errno == ENOENT) return {};
    error = errno;
    return {};
  }
  if (!S_ISREG(st.st_mode)) return {};  // not a file of ours to keep: the rename refuses it
  std::string copy;
  Descriptor out{CreateHidden(final, st.st_mode & 07777, copy)};
  if (out.fd < 0) {
    error = errno;
    return {};
  }
  e = CopyDescriptor(earlier.fd, out.fd);
  if (e == 0 && syncCopy && ::fsync(out.fd) != 0) e = errno;
  if (e != 0) {
    ::unlink(copy.c_str());
    Forget(copy);
    error = e;
    return {};
  }
  return copy;
}


bool WriteAll(int fd, const char* p, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) errno = ENOSPC;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

WholeFile::~WholeFile() { Abort(); }

bool WholeFile::Open(std::string_view finalSystemPath, mode_t mode) { return OpenAs(finalSystemPath, mode, true); }

bool WholeFile::OpenNamed(std::string_view finalSystemPath, mode_t mode) {
  return OpenAs(finalSystemPath, mode, false);
}

bool WholeFile::OpenWorkFile(std::string_view finalSystemPath, mode_t mode) {
  const bool ok = OpenAs(finalSystemPath, mode, true);
  work_ = ok;
  pass_.reset();  // never synced
  return ok;
}

void WholeFile::JoinPass(dev_t device) {
  pass_ = FileSystemPass::Of(device, FolderOf(final_));
  if (pass_) passFailures_ = pass_->failures();
}

bool WholeFile::OpenAs(std::string_view finalSystemPath, mode_t mode, bool unnamed) {
  Abort();
  placed_ = false;
  work_ = false;
  final_ = ResolvePath(finalSystemPath);
  if (unnamed && !unnamedUnusable) {
    // Readable too, so that a writer may map it.
    fd_ = ::open(FolderOf(final_).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
    if (fd_ >= 0) {
      temp_ = ProcPath(fd_);
      // A file no path reaches could not be signed or read back: named from the start.
      struct stat st {};
      if (::access(temp_.c_str(), F_OK) == 0 && ::fstat(fd_, &st) == 0) {
        named_ = false;
        lastError_ = 0;
        JoinPass(st.st_dev);
        return true;
      }
      unnamedUnusable = true;
      ::close(fd_);
      fd_ = -1;
    }
  }
  // A file system without unnamed files: a hidden name.
  fd_ = CreateHidden(final_, mode, temp_);
  if (fd_ < 0) {
    temp_.clear();
    return Fail(errno);
  }
  named_ = true;
  lastError_ = 0;
  struct stat st {};
  if (::fstat(fd_, &st) == 0) JoinPass(st.st_dev);
  return true;
}

bool WholeFile::Fail(int error) {
  Abort();
  lastError_ = error;
  errno = error;
  return false;
}

namespace {

// Bytes written to a file after which their writeback is started while it is being
// written: a day's file is a fraction of a megabyte, a copy is made in pieces of a few.
constexpr std::size_t kWritebackAfter = std::size_t{128} << 10;
constexpr std::size_t kCopyPiece = std::size_t{8} << 20;

// Starts writebacks on a thread of its own: starting one has the file system place the
// blocks and queue them to the disk, which on a busy disk takes about as long as the writing
// itself, and the writer has more to do meanwhile. Only a head start: the sync before a name
// is what makes the data durable, whatever this did.
class Writeback {
 public:
  static Writeback& Get() {
    static const bool forks = [] {
      ::pthread_atfork([] { Instance()->mutex_.lock(); }, [] { Instance()->mutex_.unlock(); },
                       [] {
                         // The thread is not in the child: its queue goes with a fresh one.
                         Writeback* old = Instance();
                         for (const Item& i : old->queue_) ::close(i.fd);
                         Instance() = new Writeback;
                       });
      return true;
    }();
    (void)forks;
    return *Instance();
  }

  // Queues the writeback of the file's dirty data. False when it cannot be queued (the queue
  // is full, no descriptor or thread is left): the writeback is then left for later.
  bool Start(int fd) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_ || queue_.size() >= kMaxQueued) return false;
    if (!thread_.joinable()) {
      try {
        thread_ = std::thread(&Writeback::Run, this);
      } catch (const std::system_error&) {
        return false;
      }
      static const bool stops = std::atexit(StopAtExit) == 0;
      (void)stops;
    }
    // A copy of the descriptor: the writer may close its own meanwhile.
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) return false;
    queue_.push_back({copy});
    ready_.notify_one();
    return true;
  }

  // Waits until every queued writeback was started, and gives back their descriptors.
  void Drain() {
    std::unique_lock<std::mutex> lock(mutex_);
    idle_.wait(lock, [this] { return queue_.empty() && !busy_; });
  }

 private:
  struct Item {
    int fd;
  };
  // Few descriptors held at a time: the process may be near its limit of open files.
  static constexpr std::size_t kMaxQueued = 16;

  // The thread ends with the process's normal end: a thread left running then would be
  // stopped in the middle of a call by whatever inspects the process as it ends. What it
  // has not started is left to the file's own sync.
  static void StopAtExit() {
    Writeback& w = *Instance();
    std::thread thread;
    {
      std::lock_guard<std::mutex> lock(w.mutex_);
      w.stopping_ = true;
      for (const Item& i : w.queue_) ::close(i.fd);
      w.queue_.clear();
      w.ready_.notify_all();
      thread = std::move(w.thread_);
    }
    if (thread.joinable()) thread.join();
  }

  void Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      ready_.wait(lock, [this] { return !queue_.empty() || stopping_; });
      if (stopping_) {
        idle_.notify_all();
        return;
      }
      const Item item = queue_.front();
      queue_.pop_front();
      busy_ = true;
      lock.unlock();
      (void)::sync_file_range(item.fd, 0, 0, SYNC_FILE_RANGE_WRITE);
      ::close(item.fd);
      lock.lock();
      busy_ = false;
      if (queue_.empty()) idle_.notify_all();
    }
  }

  // Used up to the very end of the process, by a thread that never ends: never destroyed.
  static Writeback*& Instance() {
    static Writeback* instance = new Writeback;
    return instance;
  }

  std::mutex mutex_;
  std::condition_variable ready_, idle_;
  std::deque<Item> queue_;
  std::thread thread_;
  bool stopping_ = false;
  bool busy_ = false;
};

}  // namespace

void StartWritebackOf(int fd) {
  if (fd >= 0) (void)Writeback::Get().Start(fd);
}

bool WholeFile::Adopt(std::string_view workSystemPath, std::string_view finalSystemPath) {
  Abort();
  placed_ = false;
  work_ = false;
  final_ = ResolvePath(finalSystemPath);
  const std::string from = ResolvePath(workSystemPath);
  struct stat st {};
  if (::lstat(from.c_str(), &st) != 0) return Fail(errno);
  if (!S_ISREG(st.st_mode)) return Fail(EINVAL);
  Registry& r = Names();
  int e = EEXIST;
  for (int i = 0; i < kNameTries && e == EEXIST; ++i) {
    const std::string candidate = TemporaryPathBeside(final_);
    std::lock_guard<std::mutex> lock(r.mutex);
    // Never over a name another process made meanwhile.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, candidate.c_str(), RENAME_NOREPLACE) == 0) {
      r.names.insert(candidate);
      temp_ = candidate;
      named_ = true;
      lastError_ = 0;
      // Written before it came here: a writeback error of it that a sync of the file system
      // reported already is not reported again.
      JoinPass(st.st_dev);
      return true;
    }
    e = errno;
  }
  if (e != EXDEV && e != EINVAL && e != ENOSYS) return Fail(e);
  // Another file system, or one that cannot move without replacing: a copy.
  int erro = 0;
  if (!Open(finalSystemPath) || !CopyInto(workSystemPath, *this, &erro)) return Fail(erro != 0 ? erro : lastError_);
  return Park();
}

void WholeFile::StartWriteback() {
  if (fd_ < 0 || work_) return;
  // With the thread's queue full, the disk is busy already: the sync pass starts the rest.
  if (Writeback::Get().Start(fd_)) unstarted_ = 0;
}

void WholeFile::NoteWritten(std::size_t size) {
  unstarted_ += size;
  if (unstarted_ < kWritebackAfter || fd_ < 0 || work_) return;
  if (Writeback::Get().Start(fd_)) unstarted_ = 0;
}

bool WholeFile::Write(const void* data, std::size_t size) {
  if (fd_ < 0) {
    lastError_ = EBADF;
    return false;
  }
  if (!WriteAll(fd_, static_cast<const char*>(data), size)) {
    lastError_ = errno;
    return false;
  }
  NoteWritten(size);
  return true;
}

namespace {

// 0 once the file's data are on the disk, or the errno. With `onePass`, the data alone (the
// folder's sync after the names commits their sizes with them); else the data and what
// reading them needs, as fsync does.
int SyncDescriptor(int fd, bool onePass) {
  if (onePass) {
    if (::sync_file_range(fd, 0, 0,
                          SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER) == 0)
      return 0;
    if (errno != EINVAL && errno != ESPIPE && errno != ENOSYS && errno != EOPNOTSUPP) return errno;
  }
  return ::fsync(fd) == 0 ? 0 : errno;
}

// Whether a sync of the folder commits, with the names put in it, the sizes and blocks of
// files whose data already reached the disk: a file system with one ordered journal for
// all its files (ext3, ext4 with its journal, XFS). Elsewhere each file is synced whole.
bool FolderSyncCarriesFiles(const std::string& folder) {
  return FolderSyncKeepsFileSizes(folder);
}

}  // namespace



bool WholeFile::SyncData(bool onePass) {
  if (synced_) return true;
  if (fd_ < 0 && !named_) return Fail(lastError_ != 0 ? lastError_ : EBADF);
  if (temp_.empty()) return Fail(EBADF);
  int e = 0;
  if (named_) {
    // The writer may have made the file anew at the name: synced through the name.
    if (fd_ >= 0) {
      const int fd = std::exchange(fd_, -1);
      if (::close(fd) != 0) return Fail(errno);
    }
    Descriptor d{::open(temp_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC)};
    if (d.fd < 0) return Fail(errno);
    e = SyncDescriptor(d.fd, onePass);
  } else {
    e = SyncDescriptor(fd_, onePass);
  }
  if (e != 0) return Fail(e);
  synced_ = true;
  return true;
}

void WholeFile::StartWritebackNow() {
  if (synced_) return;
  if (!named_) {
    if (fd_ >= 0) (void)::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
    return;
  }
  // Through the name, as its sync goes: the writer may have made the file anew there.
  if (temp_.empty()) return;
  Descriptor d{::open(temp_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC)};
  if (d.fd >= 0) (void)::sync_file_range(d.fd, 0, 0, SYNC_FILE_RANGE_WRITE);
}

bool WholeFile::Place() {
  if (!synced_) return Fail(lastError_ != 0 ? lastError_ : EBADF);
  // The name and the run's note of it go together (NamingHold): an interruption sees both.
  // A writer that finds the last words under way gives up rather than wait for them.
  if (!LockNamingUnlessInterrupted()) return Fail(EINTR);
  struct Unlock {
    ~Unlock() { UnlockNaming(); }
  } unlock;
  if (!MayName()) return Fail(EINTR);
  int aside = 0;
  // A copy kept aside (no hard links here) is synced only if it ever goes back.
  earlier_ = platform::KeepAside(final_, aside, false);
  if (aside != 0) return Fail(aside);
  if (named_) {
    if (const int e = RenameInto(std::exchange(temp_, std::string()), final_); e != 0) return Fail(e);
  } else {
    int e = MayName() ? LinkDescriptor(fd_, final_) : EINTR;
    if (e == EINTR) return Fail(e);
    if (e == EEXIST) {
      // The name is taken and linkat will not replace it: a hidden name, renamed over it.
      std::string hidden;
      e = LinkHidden(fd_, final_, hidden);
      if (e == 0) e = RenameInto(hidden, final_);
      else e = -e;  // no link made
    } else if (e != 0) {
      e = -e;
    }
    if (e < 0) {
      // The file system will not link an unnamed file: its bytes under a hidden name.
      std::string hidden;
      struct stat st {};
      const mode_t mode = ::fstat(fd_, &st) == 0 ? (st.st_mode & 07777) : 0644;
      Descriptor copy{CreateHidden(final_, mode, hidden)};
      if (copy.fd < 0) return Fail(errno);
      e = ::lseek(fd_, 0, SEEK_SET) < 0 ? errno : CopyDescriptor(fd_, copy.fd);
      if (e == 0 && ::fsync(copy.fd) != 0) e = errno;
      if (e == 0 && ::close(std::exchange(copy.fd, -1)) != 0) e = errno;
      if (e != 0) {
        ::unlink(hidden.c_str());
        Forget(hidden);
        return Fail(e);
      }
      e = RenameInto(hidden, final_);
      if (e == 0) unnamedUnusable = true;
    }
    if (e != 0) return Fail(e);
    ::close(std::exchange(fd_, -1));
    temp_.clear();
  }
  named_ = false;
  synced_ = false;
  placed_ = true;
  lastError_ = 0;
  return true;
}

bool WholeFile::Commit(bool syncFolder) {
  placed_ = false;
  const bool unnamed = !named_;
  if (!SyncData(false) || !Place()) return false;
  // In place; a name that may not survive a power cut is no durable output either.
  if ((unnamed && !SyncLink()) || (syncFolder && !SyncFolder(FolderOf(final_)))) {
    const int e = lastError_ != 0 ? lastError_ : errno;
    PutBack();
    lastError_ = e;
    return false;
  }
  Settle();
  return true;
}

bool WholeFile::SyncLink() {
  // Where the folder's sync carries the files' sizes it carries their links too.
  if (FolderSyncCarriesFiles(FolderOf(final_))) return true;
  const int e = SyncPath(final_, O_RDONLY | O_NOFOLLOW);
  lastError_ = e;
  errno = e;
  return e == 0;
}

bool WholeFile::CommitWorkFile() {
  placed_ = false;
  if (fd_ < 0 && !named_) return Fail(lastError_ != 0 ? lastError_ : EBADF);
  synced_ = true;  // nothing to wait for: only the name is left to give
  if (!Place()) return false;
  Settle();
  return true;
}

void WholeFile::Settle() {
  pass_.reset();
  if (earlier_.empty()) return;
  ::unlink(earlier_.c_str());
  Forget(earlier_);
  earlier_.clear();
}

void WholeFile::PutBack() {
  if (!placed_) return;
  int e = 0;
  if (!earlier_.empty()) {
    // A kept copy's data reach the disk before it takes the name back.
    e = SyncPath(earlier_, O_RDONLY);
    if (e == 0) e = ::rename(earlier_.c_str(), final_.c_str()) == 0 ? 0 : errno;
    if (e == 0) Forget(std::exchange(earlier_, std::string()));
  } else {
    e = ::unlink(final_.c_str()) == 0 ? 0 : errno;
  }
  Settle();
  if (e != 0) return;  // the new file stays where it is
  placed_ = false;
  (void)SyncFolder(FolderOf(final_));
}

bool WholeFileGroup::Commit() { return Put(false) == nullptr; }

WholeFile* WholeFileGroup::CommitAll() { return Put(true); }

WholeFile* WholeFileGroup::Undo(WholeFile* failed) {
  for (auto f = files_.rbegin(); f != files_.rend(); ++f) {
    if (*f == failed) continue;
    if ((*f)->placed_) (*f)->PutBack();
    else (*f)->Abort();
    (*f)->lastError_ = ECANCELED;
  }
  if (failed->placed_) failed->PutBack();
  else failed->Abort();
  files_.clear();
  return failed;
}

WholeFile* WholeFileGroup::Put(bool allOrNone) {
  // The descriptors the writeback thread holds are given back before files are opened again.
  Writeback::Get().Drain();
  // Files on a file system synced whole wait for one sync of it. Every other file's
  // writeback first, parked ones through their names, so that the disk takes them all at
  // once and the waits after find their data written or on its way: the step waits about as
  // long as the disk takes for all of its bytes, whatever their number of files. What
  // cannot be started here is written by its own wait.
  std::vector<std::shared_ptr<FileSystemPass>> passes;
  std::vector<bool> whole;  // by file: synced with its file system
  for (WholeFile* f : files_) {
    f->placed_ = false;
    whole.push_back(f->pass_ != nullptr);
    if (!f->pass_) {
      f->StartWritebackNow();
    } else if (std::find(passes.begin(), passes.end(), f->pass_) == passes.end()) {
      passes.push_back(f->pass_);
    }
  }
  std::vector<std::pair<std::string, bool>> folders;  // folder, one-pass sync there
  const auto folderOf = [&folders](const std::string& final) -> std::pair<std::string, bool>& {
    const std::string folder = FolderOf(final);
    for (auto& f : folders)
      if (f.first == folder) return f;
    return folders.emplace_back(folder, FolderSyncCarriesFiles(folder));
  };
  bool all = true;
  for (const auto& pass : passes) {
    // A writer that wrote through the file's name is done with its descriptor.
    for (WholeFile* f : files_)
      if (f->pass_ == pass && f->named_ && f->fd_ >= 0 && ::close(std::exchange(f->fd_, -1)) != 0) {
        f->Fail(errno);
        all = false;
      }
    const int e = pass->Sync();
    for (WholeFile* f : files_) {
      if (f->pass_ != pass) continue;
      // Its data, sizes and blocks are on the disk, unless a sync there failed since it was
      // opened: that error may have been its own.
      if (e != 0 || pass->failures() != f->passFailures_) {
        f->Fail(e != 0 ? e : EIO);
        all = false;
        continue;
      }
      f->synced_ = true;
    }
  }
  for (size_t i = 0; i < files_.size(); ++i)
    if (!whole[i] && !files_[i]->SyncData(folderOf(files_[i]->final_).second)) all = false;
  if (allOrNone)
    for (WholeFile* f : files_)
      if (!f->synced_) return Undo(f);
  std::vector<std::string> placedIn;
  std::vector<std::shared_ptr<FileSystemPass>> placedOn;
  for (WholeFile* f : files_) {
    if (!f->synced_) continue;  // already failed
    const bool unnamed = !f->named_;
    if (!f->Place()) {
      if (allOrNone) return Undo(f);
      all = false;
      continue;
    }
    // The names and the links on a file system synced whole go to the disk in one more sync
    // of it, in place of the folders' syncs.
    if (f->pass_) {
      if (std::find(placedOn.begin(), placedOn.end(), f->pass_) == placedOn.end()) placedOn.push_back(f->pass_);
      continue;
    }
    if (unnamed && !f->SyncLink()) {
      const int e = f->lastError_;
      if (allOrNone) {
        Undo(f);
        f->lastError_ = e;
        return f;
      }
      all = false;
      f->PutBack();
      f->lastError_ = e;
      continue;
    }
    const std::string folder = FolderOf(f->final_);
    if (std::find(placedIn.begin(), placedIn.end(), folder) == placedIn.end()) placedIn.push_back(folder);
  }
  const auto failPlaced = [&](const auto& placedThere, int e) -> WholeFile* {
    all = false;
    if (allOrNone)
      for (WholeFile* f : files_)
        if (f->placed_ && placedThere(*f)) {
          Undo(f);
          f->lastError_ = e;
          return f;
        }
    for (WholeFile* f : files_)
      if (f->placed_ && placedThere(*f)) {
        f->PutBack();
        f->lastError_ = e;
      }
    return nullptr;
  };
  for (const auto& pass : placedOn) {
    const int e = pass->Sync();
    if (e == 0) continue;
    if (WholeFile* failed = failPlaced([&pass](const WholeFile& f) { return f.pass_ == pass; }, e)) return failed;
  }
  for (const std::string& folder : placedIn) {
    if (SyncFolder(folder)) continue;
    const int e = errno;
    if (WholeFile* failed =
            failPlaced([&folder](const WholeFile& f) { return !f.pass_ && FolderOf(f.final_) == folder; }, e))
      return failed;
  }
  WholeFile* failed = nullptr;
  for (WholeFile* f : files_) {
    f->Settle();
    if (failed == nullptr && !all && f->lastError_ != 0) failed = f;
  }
  if (!all && failed == nullptr) failed = files_.front();
  files_.clear();
  return failed;
}

void WholeFile::Abort() {
  Settle();  // the final name was not changed: the earlier file is there
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  unstarted_ = 0;
  synced_ = false;
  if (named_ && !temp_.empty()) {
    ::unlink(temp_.c_str());
    Forget(temp_);
  }
  temp_.clear();
  named_ = false;
}

bool WholeFile::Park() {
  if (fd_ < 0) return Fail(EBADF);
  if (!named_) {
    std::string hidden;
    if (const int e = LinkHidden(fd_, final_, hidden); e != 0) return Fail(e);
    temp_ = hidden;
    named_ = true;
  }
  if (::close(std::exchange(fd_, -1)) != 0) return Fail(errno);
  return true;
}

bool WholeFile::Resume() {
  if (fd_ >= 0) return true;
  if (!named_ || temp_.empty()) return Fail(EBADF);
  // Opened again by name: a link put at the hidden name meanwhile is refused, never followed.
  fd_ = OpenKeptFile(temp_, O_RDWR | O_APPEND, 0);
  if (fd_ < 0) {
    lastError_ = errno;
    return false;
  }
  return true;
}

bool SyncFolder(std::string_view folder) {
  const std::string path = ResolvePath(folder);
  const int e = SyncPath(path.empty() ? "." : path, O_RDONLY | O_DIRECTORY);
  // A file system that keeps no folder data to sync has nothing to lose.
  if (e == 0 || e == EINVAL) return true;
  errno = e;
  return false;
}

namespace {

bool AllDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

long Number(std::string_view s) {
  long v = -1;
  std::from_chars(s.data(), s.data() + s.size(), v);
  return v;
}

// Whether the hidden name is a whole-file writer's whose process has ended: ".<name>.<pid>-
// <start>-<count>.tmp" and nothing else. The earlier ".<name>.<pid>.<count>.tmp" is not
// taken: a user's ".backup.2019.1.tmp" has that form too.
bool LeftBehind(std::string_view name) {
  constexpr std::string_view kEnd = ".tmp";
  if (name.size() < 2 + kEnd.size() || name[0] != '.' || name.substr(name.size() - kEnd.size()) != kEnd) return false;
  name = name.substr(1, name.size() - 1 - kEnd.size());
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  const std::string_view last = name.substr(dot + 1);
  const size_t dash1 = last.find('-'), dash2 = last.rfind('-');
  if (dash1 == std::string_view::npos || dash2 == dash1) return false;
  const std::string_view pid = last.substr(0, dash1), start = last.substr(dash1 + 1, dash2 - dash1 - 1),
                         count = last.substr(dash2 + 1);
  if (!AllDigits(pid) || !AllDigits(start) || !AllDigits(count)) return false;
  const long id = Number(pid);
  if (id <= 0) return false;
  unsigned long long startTime = 0;
  std::from_chars(start.data(), start.data() + start.size(), startTime);
  if (id == ::getpid()) return Identity() != std::string(pid) + "-" + std::string(start);
  // Another process: gone, or another one under a number that came back.
  const unsigned long long now = StartTime(id);
  if (now != 0) return now != startTime;
  return ::kill(static_cast<pid_t>(id), 0) != 0 && errno == ESRCH;
}

std::size_t Sweep(int folder, int depth) {
  std::size_t removed = 0;
  DIR* dir = ::fdopendir(folder);
  if (dir == nullptr) {
    ::close(folder);
    return 0;
  }
  std::vector<std::string> subfolders;
  while (const dirent* e = ::readdir(dir)) {
    const std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    if (depth <= 0 && name.front() != '.') continue;  // only a hidden file can be one left
    struct stat st {};
    if (::fstatat(::dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      if (depth > 0 && st.st_uid == ::geteuid()) subfolders.emplace_back(name);
    } else if (S_ISREG(st.st_mode) && LeftBehind(name) && ::unlinkat(::dirfd(dir), e->d_name, 0) == 0) {
      ++removed;
    }
  }
  for (const std::string& sub : subfolders) {
    const int fd = ::openat(::dirfd(dir), sub.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) removed += Sweep(fd, depth - 1);
  }
  ::closedir(dir);
  return removed;
}

}  // namespace

std::size_t SweepTemporaries(std::string_view systemFolder, int depth) {
  const int fd = ::open(ResolvePath(systemFolder).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  return fd < 0 ? 0 : Sweep(fd, depth);
}

namespace {

// The kernel's name of a block device ("vda", "loop3", "dm-0"), "" when it has none.
std::string BlockDeviceName(dev_t device) {
  const std::string link = "/sys/dev/block/" + std::to_string(major(device)) + ":" + std::to_string(minor(device));
  char target[PATH_MAX];
  const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
  if (n <= 0) return {};
  const std::string path(target, static_cast<size_t>(n));
  return path.substr(path.rfind('/') + 1);
}

// Whether the ext2/3/4 file system on the device keeps a journal: its own journal shows as
// "<device>-8" among the kernel's journals; one on another device as the file system's
// journal thread. What cannot be told counts as none: each file is then synced whole.
bool ExtJournal(dev_t device) {
  const std::string name = BlockDeviceName(device);
  if (name.empty()) return false;
  if (::access(("/proc/fs/jbd2/" + name + "-8").c_str(), F_OK) == 0) return true;
  std::ifstream task("/sys/fs/ext4/" + name + "/journal_task");
  std::string line;
  return std::getline(task, line) && !line.empty() && line != "<none>";
}

}  // namespace

bool FolderSyncKeepsFileSizes(std::string_view folder) {
  constexpr long kExt = 0xEF53, kXfs = 0x58465342;
  const std::string path(folder.empty() ? std::string_view(".") : folder);
  struct statfs fs {};
  struct stat st {};
  if (::statfs(path.c_str(), &fs) != 0 || ::stat(path.c_str(), &st) != 0) return false;
  if (static_cast<long>(fs.f_type) == kXfs) return true;
  // ext2 and ext4 without a journal carry ext3/ext4's number too.
  if (static_cast<long>(fs.f_type) != kExt) return false;
  // Once per file system: the device with the file system's id, as a device number may come
  // back with another file system on it (a loop device).
  static std::mutex mutex;
  static std::map<std::tuple<dev_t, int, int>, bool> known;
  const std::tuple<dev_t, int, int> key{st.st_dev, fs.f_fsid.__val[0], fs.f_fsid.__val[1]};
  std::lock_guard<std::mutex> lock(mutex);
  const auto it = known.find(key);
  if (it != known.end()) return it->second;
  return known[key] = ExtJournal(st.st_dev);
}

void SweepBeside(std::string_view finalSystemPath) {
  const std::string final = ResolvePath(finalSystemPath);
  if (final.empty()) return;
  const int fd = ::open(FolderOf(final).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) (void)Sweep(fd, 0);
}

void RemoveOwnTemporariesForExit() {
  Registry& r = Names();
  r.mutex.lock();  // kept: no other name is made before the process ends
  for (const std::string& name : r.names) ::unlink(name.c_str());
}

int CopyDescriptor(int in, int out) { return CopyDescriptor(in, out, std::size_t{1} << 30, nullptr, nullptr); }

int CopyDescriptor(int in, int out, std::size_t piece, void (*done)(void*, std::size_t), void* context) {
  bool inKernel = true;
  std::vector<char> block;
  for (;;) {
    ssize_t n;
    if (inKernel) {
      n = ::copy_file_range(in, nullptr, out, nullptr, piece, 0);
      // A file system that cannot: through a buffer from here.
      if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP || errno == EINVAL)) {
        inKernel = false;
        continue;
      }
    } else {
      if (block.empty()) block.resize(std::min(piece, std::size_t{1} << 20));
      n = ::read(in, block.data(), block.size());
      if (n > 0 && !WriteAll(out, block.data(), static_cast<std::size_t>(n))) return errno;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return 0;
    if (done != nullptr) done(context, static_cast<std::size_t>(n));
  }
}

bool CopyFileWhole(std::string_view from, std::string_view to, int* error) {
  WholeFile out;
  if (!out.Open(to)) {
    if (error != nullptr) *error = out.lastError();
    return false;
  }
  if (!CopyInto(from, out, error)) return false;
  if (!out.Commit()) {
    if (error != nullptr) *error = out.lastError();
    return false;
  }
  return true;
}

bool CopyInto(std::string_view from, WholeFile& out, int* error) {
  const auto fail = [error](int e) {
    if (error != nullptr) *error = e;
    return false;
  };
  if (!out.IsOpen()) return fail(EBADF);
  Descriptor in{::open(ResolvePath(from).c_str(), O_RDONLY | O_CLOEXEC)};
  if (in.fd < 0) return fail(errno);
  // Each piece on its way to the disk while the next is copied.
  const auto written = [](void* file, std::size_t n) { static_cast<WholeFile*>(file)->NoteWritten(n); };
  if (const int e = CopyDescriptor(in.fd, out.fd(), kCopyPiece, written, &out); e != 0) return fail(e);
  // The rest on its way while the caller signs it or makes the next one.
  out.StartWriteback();
  return true;
}

int CreateWorkFile(std::string_view systemPath, int flags, mode_t mode) {
  const std::string path = ResolvePath(systemPath);
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return -1;
  return ::open(path.c_str(), flags | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
}

namespace {

std::FILE* StreamOf(int fd, const char* mode) {
  if (fd < 0) return nullptr;
  std::FILE* f = ::fdopen(fd, mode);
  if (f == nullptr) {
    const int e = errno;
    ::close(fd);
    errno = e;
  }
  return f;
}

}  // namespace

std::FILE* CreateWorkStream(std::string_view systemPath, const char* mode) {
  const bool reads = std::strchr(mode, '+') != nullptr;
  return StreamOf(CreateWorkFile(systemPath, reads ? O_RDWR : O_WRONLY), mode);
}

std::FILE* AppendWorkStream(std::string_view systemPath) {
  return StreamOf(OpenKeptFile(systemPath, O_WRONLY | O_APPEND | O_CREAT), "ab");
}

bool CopyToWorkFile(std::string_view from, std::string_view to, int* error) {
  const auto fail = [error](int e) {
    if (error != nullptr) *error = e;
    errno = e;
    return false;
  };
  Descriptor in{::open(ResolvePath(from).c_str(), O_RDONLY | O_CLOEXEC)};
  if (in.fd < 0) return fail(errno);
  // Removing the name first would destroy the source when both name one file.
  struct stat source {}, target {};
  const std::string path = ResolvePath(to);
  if (::fstat(in.fd, &source) == 0 && ::lstat(path.c_str(), &target) == 0 && source.st_dev == target.st_dev &&
      source.st_ino == target.st_ino)
    return fail(EEXIST);
  Descriptor out{CreateWorkFile(path, O_WRONLY)};
  if (out.fd < 0) return fail(errno);
  int e = CopyDescriptor(in.fd, out.fd);
  if (::close(out.fd) != 0 && e == 0) e = errno;
  out.fd = -1;
  if (e != 0) {
    ::unlink(path.c_str());
    return fail(e);
  }
  return true;
}

}  // namespace platform
