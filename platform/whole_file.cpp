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
#include <ctime>
#include <limits>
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

// Between the final name and "<pid>-<start>-<count>.tmp" in every hidden name made here.
constexpr std::string_view kTemporaryMarker = "~kestro-";

// Bytes of a long output written as it is made (a listing part) between two starts of its
// writeback: each start walks the whole file, so not every few blocks.
constexpr std::size_t kOutputWritebackStep = std::size_t{8} << 20;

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
// system. A file's own sync waits for that file alone (a step of hundreds of files waits for
// hundreds of writes, and on ext2 or ext4 without a journal a folder's sync carries neither
// the sizes of files whose data alone were synced nor the link count of a file just linked
// from no name); syncfs writes every dirty file and inode there and waits once. It reports
// the file system's writeback errors from Linux 5.8 on, and does the whole job only where the
// file system's own sync makes its files durable: a local disk's (ext2/3/4, XFS, Btrfs, F2FS)
// or memory's (tmpfs, ramfs). A network or user-space file system (NFS, FUSE) or FAT may sync less
// than a file's own sync does: there each file is synced.
bool SyncsWholeFileSystem(const std::string& folder) {
  static const bool reports = [] {
    struct utsname u {};
    int major = 0, minor = 0;
    return ::uname(&u) == 0 && std::sscanf(u.release, "%d.%d", &major, &minor) == 2 &&
           (major > 5 || (major == 5 && minor >= 8));
  }();
  constexpr unsigned long kExt = 0xEF53, kXfs = 0x58465342, kBtrfs = 0x9123683E, kF2fs = 0xF2F52010,
                          kTmpfs = 0x01021994, kRamfs = 0x858458F6;
  struct statfs fs {};
  if (!reports || ::statfs(folder.c_str(), &fs) != 0) return false;
  const unsigned long type = static_cast<unsigned long>(fs.f_type) & 0xFFFFFFFFul;
  return type == kExt || type == kXfs || type == kBtrfs || type == kF2fs || type == kTmpfs || type == kRamfs;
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
// another one made. The marker tells the sweeps it is ours: they never take a user's file.
std::string TemporaryPathBeside(const std::string& finalPath) {
  static std::atomic<unsigned> counter{0};
  const auto slash = finalPath.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : finalPath.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? finalPath : finalPath.substr(slash + 1);
  return folder + "." + name + "." + std::string(kTemporaryMarker) + Identity() + "-" + std::to_string(counter++) +
         ".tmp";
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

bool WholeFile::OpenWorkFileForOutput(std::string_view finalSystemPath, mode_t mode) {
  const bool ok = OpenAs(finalSystemPath, mode, true);
  pass_.reset();  // synced where it is adopted
  writebackStep_ = kOutputWritebackStep;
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
  writebackStep_ = 0;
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
      // The thread is held out of everything but its system calls while the process forks:
      // a thread caught starting (the runtime registering it) would leave that runtime's
      // locks held in the child.
      ::pthread_atfork(
          [] {
            Writeback& w = *Instance();
            std::unique_lock<std::mutex> lock(w.mutex_);
            w.started_.wait(lock, [&w] { return w.running_ || !w.thread_.joinable(); });
            lock.release();
          },
          [] { Instance()->mutex_.unlock(); },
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
    running_ = true;
    started_.notify_all();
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
  std::condition_variable ready_, idle_, started_;
  std::deque<Item> queue_;
  std::thread thread_;
  bool stopping_ = false;
  bool busy_ = false;
  bool running_ = false;
};

}  // namespace

void StartWritebackOfKept(std::string_view systemPath) {
  Descriptor d{::open(ResolvePath(systemPath).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC)};
  if (d.fd >= 0) (void)Writeback::Get().Start(d.fd);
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

bool WholeFile::OpenAsLinkOf(WholeFile& first, std::string_view finalSystemPath) {
  Abort();
  placed_ = false;
  work_ = false;
  final_ = ResolvePath(finalSystemPath);
  if (first.synced_ || first.temp_.empty()) return Fail(EBADF);
  Registry& r = Names();
  int e = EEXIST;
  for (int i = 0; i < kNameTries && e == EEXIST; ++i) {
    const std::string candidate = TemporaryPathBeside(final_);
    std::lock_guard<std::mutex> lock(r.mutex);
    // The first file through its name where it has one: its writer may have made it anew there.
    if (first.named_) e = ::link(first.temp_.c_str(), candidate.c_str()) == 0 ? 0 : errno;
    else if (first.fd_ >= 0) e = LinkDescriptor(first.fd_, candidate);
    else e = EBADF;
    if (e == 0) {
      r.names.insert(candidate);
      temp_ = candidate;
      named_ = true;
      dataOf_ = &first;
      lastError_ = 0;
      // The same bytes: synced by the same pass, its failures first's.
      pass_ = first.pass_;
      passFailures_ = first.passFailures_;
      return true;
    }
  }
  return Fail(e);
}

void WholeFile::StartWriteback() {
  if (fd_ < 0 || work_) return;
  // With the thread's queue full, the disk is busy already: the sync pass starts the rest.
  if (Writeback::Get().Start(fd_)) unstarted_ = 0;
}

void WholeFile::NoteWritten(std::size_t size) {
  unstarted_ += size;
  if (unstarted_ < (writebackStep_ != 0 ? writebackStep_ : kWritebackAfter) || fd_ < 0 || work_) return;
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

bool WholeFile::SyncData() {
  if (synced_) return true;
  if (fd_ < 0 && !named_) return Fail(lastError_ != 0 ? lastError_ : EBADF);
  if (temp_.empty()) return Fail(EBADF);
  if (dataOf_ != nullptr) {
    // Bytes shared with a file synced already: once a sync of them failed, a later one may
    // report nothing, so its result is this one's.
    if (dataOf_->synced_ || dataOf_->placed_) {
      synced_ = true;
      return true;
    }
    if (dataOf_->lastError_ != 0) return Fail(dataOf_->lastError_);
  }
  int e = 0;
  if (named_) {
    // The writer may have made the file anew at the name: synced through the name.
    if (fd_ >= 0) {
      const int fd = std::exchange(fd_, -1);
      if (::close(fd) != 0) return Fail(errno);
    }
    Descriptor d{::open(temp_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC)};
    if (d.fd < 0) return Fail(errno);
    e = ::fsync(d.fd) == 0 ? 0 : errno;
  } else {
    e = ::fsync(fd_) == 0 ? 0 : errno;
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

// The unnamed file's bytes, synced, under a new hidden name beside the final one: 0, or the
// errno with nothing left behind.
int WholeFile::CopyToHidden(std::string& hidden) {
  struct stat st {};
  const mode_t mode = ::fstat(fd_, &st) == 0 ? (st.st_mode & 07777) : 0644;
  Descriptor copy{CreateHidden(final_, mode, hidden)};
  if (copy.fd < 0) return errno;
  int e = ::lseek(fd_, 0, SEEK_SET) < 0 ? errno : CopyDescriptor(fd_, copy.fd);
  if (e == 0 && ::fsync(copy.fd) != 0) e = errno;
  if (e == 0 && ::close(std::exchange(copy.fd, -1)) != 0) e = errno;
  if (e != 0) {
    ::unlink(hidden.c_str());
    Forget(hidden);
  }
  return e;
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
  if (!keptAside_) {
    int aside = 0;
    // A copy kept aside (no hard links here) is synced only if it ever goes back.
    earlier_ = platform::KeepAside(final_, aside, false);
    if (aside != 0) return Fail(aside);
  }
  keptAside_ = false;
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
      if (const int c = CopyToHidden(hidden); c != 0) return Fail(c);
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
  if (!SyncData() || !Place()) return false;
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
  if (FolderSyncKeepsFileSizes(FolderOf(final_))) return true;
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
  keptAside_ = false;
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
  DropJournal();
  files_.clear();
  ties_.clear();
  return failed;
}

bool WholeFile::KeepEarlier() {
  int e = 0;
  earlier_ = platform::KeepAside(final_, e, true);
  if (e != 0) return Fail(e);
  keptAside_ = true;
  return true;
}

bool WholeFile::NameHidden() {
  if (named_) return true;
  if (fd_ < 0) return Fail(lastError_ != 0 ? lastError_ : EBADF);
  std::string hidden;
  int e = LinkHidden(fd_, final_, hidden);
  if (e != 0) {
    // The file system will not link an unnamed file: its bytes under a hidden name.
    if (const int c = CopyToHidden(hidden); c != 0) return Fail(c);
    unnamedUnusable = true;
  }
  ::close(std::exchange(fd_, -1));
  temp_ = hidden;
  named_ = true;
  return true;
}

namespace {

constexpr std::string_view kJournalHead = "grupo 1\n", kJournalEnd = "fim\n", kJournal = ".grp";

std::string BaseName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// A member's path as the note keeps it: its name alone in the note's folder, else absolute
// (noted only: a sweep acts on the note's own folder alone).
std::string ForJournal(const std::string& path, const std::string& journalFolder) {
  if (path.empty()) return path;
  if (FolderOf(path) == journalFolder) return BaseName(path);
  if (path.front() == '/') return path;
  char cwd[PATH_MAX];
  return ::getcwd(cwd, sizeof cwd) != nullptr ? std::string(cwd) + "/" + path : path;
}

// What the note of a group says of a member: the new file (its inode), its final name and
// the earlier file kept aside ("" where there was none).
struct Member {
  unsigned long long inode = 0;
  std::string final, kept;
};

std::string Encode(const std::vector<Member>& members) {
  std::string text(kJournalHead);
  for (const Member& m : members)
    text += std::to_string(m.inode) + " " + std::to_string(m.final.size()) + " " + std::to_string(m.kept.size()) +
            "\n" + m.final + m.kept + "\n";
  text += kJournalEnd;
  return text;
}

// The members of a whole note; false for one cut short (written before any name was given).
bool Decode(std::string_view text, std::vector<Member>& members) {
  if (text.substr(0, kJournalHead.size()) != kJournalHead) return false;
  text.remove_prefix(kJournalHead.size());
  while (text != kJournalEnd) {
    Member m;
    unsigned long long sizes[2];
    const char* p = text.data();
    const char* end = text.data() + text.size();
    auto r = std::from_chars(p, end, m.inode);
    for (auto& size : sizes) {
      if (r.ec != std::errc() || r.ptr == end || *r.ptr != ' ') return false;
      r = std::from_chars(r.ptr + 1, end, size);
    }
    if (r.ec != std::errc() || r.ptr == end || *r.ptr != '\n' || sizes[0] > text.size() || sizes[1] > text.size())
      return false;
    const size_t at = static_cast<size_t>(r.ptr + 1 - p);
    if (sizes[0] == 0 || text.size() < at + sizes[0] + sizes[1] + 1 || text[at + sizes[0] + sizes[1]] != '\n')
      return false;
    m.final = std::string(text.substr(at, sizes[0]));
    m.kept = std::string(text.substr(at + sizes[0], sizes[1]));
    members.push_back(std::move(m));
    text.remove_prefix(at + sizes[0] + sizes[1] + 1);
  }
  return true;
}

// Puts a group whose process ended while its files took their names back as it was before
// (each earlier file at its name, no new name left), from the note `name` in the folder
// `dir`; a group whose every name was given and synced is left as it is. The note goes.
void RollBack(int dir, const std::string& name) {
  std::string text;
  {
    Descriptor d{::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC)};
    char buffer[4096];
    ssize_t n;
    while (d.fd >= 0 && (n = ::read(d.fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
  }
  std::vector<Member> members;
  if (Decode(text, members)) {
    const auto inode = [dir](const std::string& path) -> unsigned long long {
      struct stat st {};
      return ::fstatat(dir, path.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 ? st.st_ino : 0;
    };
    // An earlier file already let go beside a new one in place: the group was whole.
    const bool whole = std::any_of(members.begin(), members.end(), [&](const Member& m) {
      return !m.kept.empty() && inode(m.kept) == 0 && inode(m.final) == m.inode;
    });
    // Only names of this folder, each earlier file under a hidden name of its own final one:
    // a note is no way to move or remove anything else.
    const auto ours = [](const Member& m) {
      return m.final.find('/') == std::string::npos && m.kept.find('/') == std::string::npos &&
             (m.kept.empty() || m.kept.rfind("." + m.final + ".", 0) == 0);
    };
    for (auto m = members.rbegin(); !whole && m != members.rend(); ++m) {
      if (!ours(*m)) continue;
      const unsigned long long now = inode(m->final);
      if (m->kept.empty()) {
        if (now == m->inode) ::unlinkat(dir, m->final.c_str(), 0);
      } else if (inode(m->kept) != 0) {
        // Not yet replaced: the earlier file is still at its name.
        if (now == 0 || now == m->inode) (void)::renameat(dir, m->kept.c_str(), dir, m->final.c_str());
        else ::unlinkat(dir, m->kept.c_str(), 0);
      }
    }
    (void)::fsync(dir);
  }
  ::unlinkat(dir, name.c_str(), 0);
}

}  // namespace

WholeFile* WholeFileGroup::WriteJournal(const std::vector<WholeFile*>& files, bool durable) {
  WholeFile* first = files.front();
  const auto fail = [](WholeFile* f, int e) {
    f->lastError_ = e != 0 ? e : EIO;
    return f;
  };
  const std::string folder = FolderOf(first->final_);
  std::vector<Member> members;
  for (WholeFile* f : files) {
    struct stat st {};
    if (::lstat(f->temp_.c_str(), &st) != 0) return fail(f, errno);
    members.push_back({st.st_ino, ForJournal(f->final_, folder), ForJournal(f->earlier_, folder)});
  }
  std::string name = TemporaryPathBeside(first->final_);
  name.replace(name.size() - 4, 4, kJournal);
  Registry& r = Names();
  Descriptor d{-1};
  {
    std::lock_guard<std::mutex> lock(r.mutex);
    d.fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (d.fd < 0) return fail(first, errno);
    r.names.insert(name);
  }
  journal_ = name;
  const std::string text = Encode(members);
  if (!WriteAll(d.fd, text.data(), text.size())) return fail(first, errno);
  // Otherwise the sync of the whole file system that carries the data takes the note along.
  if (!durable) return nullptr;
  if (::fsync(d.fd) != 0) return fail(first, errno);
  // The note, and the earlier files kept aside, reach the disk before any name is given.
  std::vector<std::string> synced;
  for (WholeFile* f : files) {
    const std::string in = FolderOf(f->final_);
    if (std::find(synced.begin(), synced.end(), in) != synced.end()) continue;
    if (!SyncFolder(in)) return fail(f, errno);
    synced.push_back(in);
  }
  return nullptr;
}

bool WholeFileGroup::NoteTies(const std::vector<WholeFile*>& tied, bool durable) {
  WholeFile* failed = nullptr;
  for (WholeFile* f : tied)
    if (!f->KeepEarlier() || !f->NameHidden()) {
      failed = f;
      break;
    }
  int e = failed != nullptr ? failed->lastError_ : 0;
  if (failed == nullptr && (failed = WriteJournal(tied, durable)) != nullptr) e = failed->lastError_;
  if (failed == nullptr) return true;
  DropJournal();
  for (WholeFile* f : tied) {
    f->Abort();
    f->lastError_ = f == failed ? e : ECANCELED;
  }
  return false;
}

void WholeFileGroup::DropJournal() {
  if (journal_.empty()) return;
  ::unlink(journal_.c_str());
  Forget(journal_);
  journal_.clear();
}

bool WholeFileGroup::FailTies() {
  bool none = true;
  for (auto& [a, b] : ties_)
    for (auto [failed, other] : {std::pair(a, b), std::pair(b, a)}) {
      if (failed->lastError_ == 0 || other->lastError_ != 0) continue;
      if (other->placed_) other->PutBack();
      else other->Abort();
      other->lastError_ = ECANCELED;
      none = false;
    }
  return none;
}

WholeFile* WholeFileGroup::Put(bool allOrNone) {
  if (files_.empty()) return nullptr;
  // The descriptors the writeback thread holds are given back before files are opened again.
  Writeback::Get().Drain();
  // Files on a file system synced whole wait for one sync of it. Every other file's
  // writeback first, parked ones through their names, so that the disk takes them all at
  // once and the waits after find their data written or on its way: the step waits about as
  // long as the disk takes for all of its bytes, whatever their number of files. What
  // cannot be started here is written by its own wait.
  std::vector<std::shared_ptr<FileSystemPass>> passes;
  std::vector<bool> whole;  // by file: synced with its file system
  // By file: linked from no name when its data were synced (a group put in place all or
  // none names it before it takes its name): its link count is synced after.
  std::vector<bool> unnamed;
  for (WholeFile* f : files_) {
    f->placed_ = false;
    whole.push_back(f->pass_ != nullptr);
    unnamed.push_back(!f->named_);
    if (!f->pass_) {
      f->StartWritebackNow();
    } else if (std::find(passes.begin(), passes.end(), f->pass_) == passes.end()) {
      passes.push_back(f->pass_);
    }
  }
  // Tied files take their names together across a kill too: a note of them, before the
  // first of their names, lets the next sweep put their earlier files back. Where they all
  // wait for one sync of their file system, that sync carries the note.
  std::vector<WholeFile*> tied;
  if (!allOrNone)
    for (WholeFile* f : files_)
      if (std::any_of(ties_.begin(), ties_.end(), [f](const auto& t) { return t.first == f || t.second == f; }))
        tied.push_back(f);
  const bool noteRides = !tied.empty() && tied.front()->pass_ != nullptr &&
                         std::all_of(tied.begin(), tied.end(), [&](WholeFile* f) { return f->pass_ == tied.front()->pass_; });
  bool all = true;
  if (noteRides) {
    if (!NoteTies(tied, false)) all = false;
    tied.clear();
  }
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
    if (!whole[i] && !files_[i]->SyncData()) all = false;
  // A group put in place all or none holds the naming to its end: an interruption's last
  // words wait until every name is given or every earlier file is back. Its note, written
  // before the first name, lets the next sweep put the earlier files back after a kill.
  struct Naming {
    bool held = false;
    ~Naming() {
      if (held) UnlockNaming();
    }
  } naming;
  if (allOrNone) {
    for (WholeFile* f : files_)
      if (!f->synced_) return Undo(f);
    if (!(naming.held = LockNamingUnlessInterrupted()) || !MayName()) {
      files_.front()->lastError_ = EINTR;
      return Undo(files_.front());
    }
    for (WholeFile* f : files_)
      if (!f->KeepEarlier() || !f->NameHidden()) return Undo(f);
    if (WholeFile* f = WriteJournal(files_, true)) {
      const int e = f->lastError_;
      Undo(f);
      f->lastError_ = e;
      return f;
    }
  }
  if (!FailTies()) all = false;
  if (!tied.empty()) {
    std::erase_if(tied, [](WholeFile* f) { return !f->synced_; });
    if (!tied.empty() && !NoteTies(tied, true)) all = false;
  }
  std::vector<std::string> placedIn;
  std::vector<std::shared_ptr<FileSystemPass>> placedOn;
  for (size_t i = 0; i < files_.size(); ++i) {
    WholeFile* f = files_[i];
    if (!f->synced_) continue;  // already failed
    if (!f->Place()) {
      if (allOrNone) return Undo(f);
      all = false;
      FailTies();  // a partner not yet placed is not placed at all
      continue;
    }
    // The names and the links on a file system synced whole go to the disk in one more sync
    // of it, in place of the folders' syncs.
    if (f->pass_) {
      if (std::find(placedOn.begin(), placedOn.end(), f->pass_) == placedOn.end()) placedOn.push_back(f->pass_);
      continue;
    }
    if (unnamed[i] && !f->SyncLink()) {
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
  if (!FailTies()) all = false;
  ties_.clear();
  // Every name given and durable: the note goes before the earlier files do.
  DropJournal();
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
  dataOf_ = nullptr;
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

bool FolderSyncsWholeFileSystem(std::string_view folder) { return SyncsWholeFileSystem(std::string(folder)); }

bool SyncFolder(std::string_view folder) {
  const std::string path = ResolvePath(folder);
  const int e = SyncPath(path.empty() ? "." : path, O_RDONLY | O_DIRECTORY);
  // A file system that keeps no folder data to sync has nothing to lose.
  if (e == 0 || e == EINVAL) return true;
  errno = e;
  return false;
}

namespace {

// A number as this program writes it: decimal digits, no leading zero, within `max`.
bool Canonical(std::string_view s, unsigned long long max, unsigned long long& value) {
  if (s.empty() || s.size() > 20 || (s.size() > 1 && s.front() == '0')) return false;
  if (!std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  return ec == std::errc() && end == s.data() + s.size() && value <= max;
}

// The highest process id any Linux machine gives. Not this machine's pid_max: a folder may
// be shared with a machine whose ceiling is higher, and the ceiling can be lowered while
// files named under the old one are left; a number above it here is no live process.
constexpr unsigned long long kHighestPid = 4194303;

// Whether a process start time (clock ticks since its machine's boot) fits a name made at
// `made` (the file's change time: a link made aside of an earlier file changes it too): the
// process began before. A name from before this boot came from an earlier one, whose
// length is unknown but cannot reach back before 1970.
bool StartFits(unsigned long long start, const timespec& made) {
  const long ticks = ::sysconf(_SC_CLK_TCK);
  timespec now {}, up {};
  if (ticks <= 0 || ::clock_gettime(CLOCK_REALTIME, &now) != 0 || ::clock_gettime(CLOCK_BOOTTIME, &up) != 0)
    return false;
  const long long boot = static_cast<long long>(now.tv_sec) - static_cast<long long>(up.tv_sec);
  const long long at = static_cast<long long>(made.tv_sec);
  const long long since = at >= boot ? at - boot : at;
  if (since < 0) return false;
  return start <= (static_cast<unsigned long long>(since) + 2) * static_cast<unsigned long long>(ticks);
}

// Whether the hidden name is a whole-file writer's whose process has ended:
// ".<name>.~kestro-<pid>-<start>-<count>.tmp" exactly, each number as written here and in
// range, and nothing else (a group's note ends in ".grp" instead). Names of the earlier forms
// are not taken: a user's ".relatorio.2024-05-17.tmp" or ".copia.1-1-1.tmp" has them too.
bool LeftBehind(std::string_view name, const timespec& made, std::string_view kEnd = ".tmp") {
  if (name.size() < 2 + kEnd.size() || name[0] != '.' || name.substr(name.size() - kEnd.size()) != kEnd) return false;
  name = name.substr(1, name.size() - 1 - kEnd.size());
  const std::string marker = "." + std::string(kTemporaryMarker);
  const size_t at = name.rfind(marker);
  if (at == std::string_view::npos || at == 0) return false;
  const std::string_view fields = name.substr(at + marker.size());
  const size_t dash1 = fields.find('-'), dash2 = fields.rfind('-');
  if (dash1 == std::string_view::npos || dash2 == dash1) return false;
  const std::string_view pid = fields.substr(0, dash1), start = fields.substr(dash1 + 1, dash2 - dash1 - 1),
                         count = fields.substr(dash2 + 1);
  unsigned long long id = 0, startTime = 0, n = 0;
  if (!Canonical(pid, kHighestPid, id) || id == 0 || !Canonical(start, ~0ull, startTime) ||
      !Canonical(count, std::numeric_limits<unsigned>::max(), n) || !StartFits(startTime, made))
    return false;
  if (static_cast<pid_t>(id) == ::getpid()) return Identity() != std::string(pid) + "-" + std::string(start);
  // Another process: gone, or another one under a number that came back.
  const unsigned long long now = StartTime(static_cast<long>(id));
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
  // A group a killed process was putting in place goes back first: the earlier files it
  // kept aside are hidden files of that process too.
  std::vector<std::string> journals;
  while (const dirent* e = ::readdir(dir))
    if (e->d_name[0] == '.') {
      struct stat st {};
      if (::fstatat(::dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
          LeftBehind(e->d_name, st.st_ctim, kJournal))
        journals.emplace_back(e->d_name);
    }
  for (const std::string& j : journals) RollBack(::dirfd(dir), j);
  ::rewinddir(dir);
  std::vector<std::string> subfolders;
  while (const dirent* e = ::readdir(dir)) {
    const std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    if (depth <= 0 && name.front() != '.') continue;  // only a hidden file can be one left
    struct stat st {};
    if (::fstatat(::dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      if (depth > 0 && st.st_uid == ::geteuid()) subfolders.emplace_back(name);
    } else if (S_ISREG(st.st_mode) && LeftBehind(name, st.st_ctim) && ::unlinkat(::dirfd(dir), e->d_name, 0) == 0) {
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
  // A group still noted was not put in place whole: its earlier files go back, not away.
  for (const std::string& name : r.names)
    if (name.size() > kJournal.size() && name.compare(name.size() - kJournal.size(), kJournal.size(), kJournal) == 0) {
      const int dir = ::open(FolderOf(name).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (dir >= 0) {
        RollBack(dir, BaseName(name));
        ::close(dir);
      }
    }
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

bool LinkToWorkFile(std::string_view from, std::string_view to, int* error) {
  const std::string source = ResolvePath(from), path = ResolvePath(to);
  struct stat st {}, target {};
  if (::lstat(source.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    // Already a name of the file (another spelling of its own name among them): removing it
    // would eat the source.
    if (::lstat(path.c_str(), &target) == 0 && target.st_dev == st.st_dev && target.st_ino == st.st_ino) return true;
    // What stands at the name goes first (a link itself, never its target): link() makes a
    // new name only, never writes through one.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
      if (error != nullptr) *error = errno;
      return false;
    }
    if (::link(source.c_str(), path.c_str()) == 0) return true;
  }
  return CopyToWorkFile(from, to, error);
}

}  // namespace platform
