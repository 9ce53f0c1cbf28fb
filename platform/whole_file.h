// Outputs that are whole or absent, and durable once in place: a file is written where no
// one sees it (an unnamed file of its final folder, or a hidden name there where the file
// system has no unnamed files) and takes its final name only once every write succeeded and
// its data reached the disk; the folder is synced after. A full disk, a kill or a failed
// step never leaves a half-written file under a final name nor destroys the earlier good
// one, and an unnamed file goes with its process however it ends. Hidden names a killed
// process left are swept by the next run. Work files are created exclusively and follow no
// link.
#pragma once
#include <sys/types.h>

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
#include "platform/export.h"

namespace platform {

class FileSystemPass;

class PLATFORM_API WholeFile {
 public:
  WholeFile() = default;
  ~WholeFile();  // an uncommitted file is removed
  WholeFile(const WholeFile&) = delete;
  WholeFile& operator=(const WholeFile&) = delete;

  // Creates the file in the final one's folder (a system path; the folder must exist):
  // unnamed where the file system allows it, else under a hidden name no other file has.
  // False with errno in lastError() when it cannot be created.
  bool Open(std::string_view finalSystemPath, mode_t mode = 0644);
  // The same, always under a hidden name: for a writer that makes the file at tempPath()
  // itself (one that removes what stands at the name and creates it anew).
  bool OpenNamed(std::string_view finalSystemPath, mode_t mode = 0644);
  // The same as Open for a work file, to be put in place with CommitWorkFile: no writeback
  // is started for it while it is written.
  bool OpenWorkFile(std::string_view finalSystemPath, mode_t mode = 0644);
  // The same for a work file that becomes an output whole (Adopt moves it beside its final
  // name): its writeback is started as it is written, a few megabytes at a time, so that the
  // disk takes it while the run goes on and the sync before its name finds little to write.
  bool OpenWorkFileForOutput(std::string_view finalSystemPath, mode_t mode = 0644);
  // Takes a complete work file (a system path) as the file to put in place at the final one:
  // moved to a hidden name beside it, so that its bytes are not written twice; copied where
  // it cannot be moved (another file system). The file is then parked. False with errno in
  // lastError(), the work file then left where it was.
  bool Adopt(std::string_view workSystemPath, std::string_view finalSystemPath);
  // Takes the data of `first` (open or parked, complete: written and signed) as a second
  // file with the same bytes, to be put in place at `finalSystemPath` in first's folder with
  // it: a hard link under a hidden name there, so that the bytes are written and synced once.
  // The file is then parked. False with errno in lastError() where no link can be made (a
  // file system without hard links): the caller then writes the second file itself. Its data
  // are synced once, through `first` (which must outlive it): first's failed sync is its own.
  bool OpenAsLinkOf(WholeFile& first, std::string_view finalSystemPath);
  bool IsOpen() const { return fd_ >= 0; }
  // Every byte or false (errno kept: a full disk stays ENOSPC).
  bool Write(const void* data, std::size_t size);
  bool Write(std::string_view text) { return Write(text.data(), text.size()); }
  // For writers that need the descriptor or a path of their own (a database, a signer):
  // whatever they write there is what Commit puts in place. The path of an unnamed file
  // (/proc/self/fd/N) opens it for reading and writing; only a named one can be made anew.
  int fd() const { return fd_; }
  const std::string& tempPath() const { return temp_; }
  const std::string& finalPath() const { return final_; }

  // Syncs the file's data, puts it in place of the final name in one step and, unless told
  // not to (a writer of many files in one folder syncs it once with SyncFolder), syncs the
  // folder. When the file cannot be made whole in place, it is removed, the final name left
  // as it was, and false returned with errno in lastError(). A folder that cannot be synced
  // fails too: the earlier file of the name, kept aside until then, is put back (or the new
  // name removed when there was none), since the new name may not survive a power cut.
  bool Commit(bool syncFolder = true);
  // Puts the file in place whole, as Commit does, without making it durable: for a work file
  // of a run, which a power cut makes useless anyway (the run that would read it ends with
  // it), so that its bytes take no share of the disk the run's outputs wait for.
  bool CommitWorkFile();
  // Starts writing the file's data out without waiting, so that the sync before its name
  // finds little left to do: for a writer that has more work before it commits.
  void StartWriteback();
  // For a writer that writes through fd(): `size` more bytes were written. Once a few
  // megabytes have gathered, their writeback is started on a thread of its own, so that the
  // disk takes them while the writer goes on (Write does this itself).
  void NoteWritten(std::size_t size);
  // Whether the file took its final name (its folder's sync may still have failed).
  bool placed() const { return placed_; }
  // Removes the file; the final name is left as it was.
  void Abort();
  // For a writer of more files at once than the process may hold open: closes the
  // descriptor, keeping the file under a hidden name (an unnamed one is given one), until
  // Resume opens it again for appending. False with errno in lastError().
  bool Park();
  bool Resume();
  bool parked() const { return fd_ < 0 && !temp_.empty(); }
  int lastError() const { return lastError_; }

 private:
  friend class WholeFileGroup;
  bool OpenAs(std::string_view finalSystemPath, mode_t mode, bool unnamed);
  bool Fail(int error);
  // The data of the file, and what reading them needs, reach the disk (its own sync). False
  // on failure, the file then removed.
  bool SyncData();
  // Starts the writeback of the file's data here and now (a parked file through its name).
  void StartWritebackNow();
  bool Place();
  int CopyToHidden(std::string& hidden);
  // For a group put in place all or none: the earlier file of the final name kept aside
  // (synced, when a copy) before any file of the group takes its name, and an unnamed file
  // given a hidden name, so that a note of the group can say what each name stands for.
  bool KeepEarlier();
  bool NameHidden();
  // After the folder's sync: the earlier file kept aside is let go (Settle), or put back in
  // place of the new one when the sync failed (PutBack).
  void Settle();
  void PutBack();
  // Joins the sync of the whole file system the file is on, where its files are synced so.
  void JoinPass(dev_t device);
  // After a file linked from no name took it, its link count reaches the disk (a folder's
  // sync does not carry it everywhere). False with the errno in lastError().
  bool SyncLink();

  int fd_ = -1;
  bool work_ = false;  // a work file: its writeback is left to the system
  std::size_t unstarted_ = 0;  // bytes written since its writeback was last started
  std::size_t writebackStep_ = 0;  // bytes between two starts of its writeback; 0: the usual
  bool named_ = false;  // temp_ is a name in the folder, not the descriptor's /proc entry
  bool synced_ = false;  // its data are on the disk: only the name is left to give
  bool placed_ = false;
  bool keptAside_ = false;  // earlier_ already holds what Place would keep aside
  const WholeFile* dataOf_ = nullptr;  // the file whose bytes it shares (OpenAsLinkOf)
  std::string temp_;
  std::string earlier_;  // the earlier file of the final name, under a hidden name until Settle
  std::string final_;
  int lastError_ = 0;
  // Where a group's files are synced with their whole file system: that sync, and how many
  // of its syncs had failed when the file was opened.
  std::shared_ptr<FileSystemPass> pass_;
  unsigned long passFailures_ = 0;
};

// Puts the files of a step in place together, so that making them durable costs the same
// whatever their number: the data of every file reach the disk in one pass, then each file
// takes its name in the order given, then the names are made durable once. Where syncfs makes
// a file system's files durable and reports its lost writes (FolderSyncsWholeFileSystem), the
// pass is one sync of the whole file system before the names and one after them. Elsewhere
// every file's writeback is started at once, each file is then synced (the waits find their
// data written or on its way) and each folder once after the names.
class PLATFORM_API WholeFileGroup {
 public:
  // The file (open or parked, written to its end) is put in place with the others.
  void Add(WholeFile& file) { files_.push_back(&file); }
  // Two files of the group (a file and its second name) take their names together or
  // neither does: one that fails fails the other (ECANCELED in its lastError()), and the
  // files tied to that one in turn. Across a kill too: a note of the tied files in the first
  // one's folder, written before their first name and dropped once the names are durable,
  // lets the next sweep of that folder put their earlier files back.
  void Tie(WholeFile& a, WholeFile& b) { ties_.emplace_back(&a, &b); }
  // True when every file is in place in a synced folder. A file whose data could not be
  // synced or that could not take its name is removed, its final name left as it was; a
  // folder that could not be synced fails every file put in it: the earlier files of their
  // names are put back. Each file's cause is in its lastError(), 0 for a file in place and
  // durable.
  bool Commit();
  // Puts every file in place or none (a set whose members belong together): as Commit, but
  // when a file cannot be synced or take its name, or a folder cannot be synced, each file
  // already in place gives way again to the earlier file of its name (or to none), the last
  // placed first, and the others are removed. The file that failed, its cause in its
  // lastError() (ECANCELED in the others'), or nullptr when every file is in place, durable.
  // The naming is held from the first name to the last folder's sync: an interruption ends
  // it with every file in place or every earlier one back (EINTR). A hidden note in the first
  // file's folder, synced before the first name and removed after the last folder's sync,
  // lets the sweep after a kill put the earlier files of that folder back.
  WholeFile* CommitAll();

 private:
  WholeFile* Put(bool allOrNone);
  WholeFile* Undo(WholeFile* failed);
  // The note of the group's names while they are given, for the next sweep after a kill.
  // Durable: the note and its folders synced here; else a later sync of their whole file
  // system, before the first name, carries them.
  WholeFile* WriteJournal(const std::vector<WholeFile*>& files, bool durable);
  // Commit's tied files: their earlier files kept aside and a note of them written, so that
  // a kill between their names leaves the sweep what to put back. False when that failed:
  // the tied files are then failed, none placed.
  bool NoteTies(const std::vector<WholeFile*>& tied, bool durable);
  void DropJournal();
  std::string journal_;
  // The tied partner of a file that failed gives way too; false when one did.
  bool FailTies();
  std::vector<WholeFile*> files_;
  std::vector<std::pair<WholeFile*, WholeFile*>> ties_;
};

// Starts writing out a complete work file (a system path) that outlives the sync pass of its
// step, on the writeback thread, without waiting: the pass would write it anyway (a sync of
// a whole file system writes every file there, an unnamed or removed one still open too), so
// the disk takes it while the run goes on. Not for a file removed before the pass: its bytes
// need never reach the disk.
PLATFORM_API void StartWritebackOfKept(std::string_view systemPath);

// Copies `from` over `to` (system paths) through a WholeFile: `to` is the old file or the
// whole copy, never a part. False with errno in *error when given (a short read is EIO).
PLATFORM_API bool CopyFileWhole(std::string_view from, std::string_view to, int* error = nullptr);
// The same copy into an open WholeFile, left uncommitted: the caller may sign it first.
PLATFORM_API bool CopyInto(std::string_view from, WholeFile& out, int* error = nullptr);

// Whether a sync of the folder (a path as the file system spells it) makes durable, with the
// names put in it, what those names changed in their files (the link count of a file just
// linked from no name, the sizes of files whose data alone reached the disk): a file system
// with one ordered journal for all its files (ext3, ext4 with a journal, XFS). Where it does
// not (ext2, ext4 without a journal, any other), a file linked from no name is synced again
// once it took its name.
PLATFORM_API bool FolderSyncKeepsFileSizes(std::string_view folder);

// Whether the files of a group put in place in the folder are made durable by syncs of their
// whole file system, before their names and after them, rather than each by its own sync: a
// local disk's or memory's file system (ext2/3/4, XFS, Btrfs, F2FS, tmpfs) on Linux 5.8 or
// later, where syncfs reports the writes it lost. A lost write of any file there fails the
// whole group.
PLATFORM_API bool FolderSyncsWholeFileSystem(std::string_view folder);

// Syncs a folder (a path as the file system spells it, or a system path), so that the names
// put in place in it survive a power cut. False with errno set.
PLATFORM_API bool SyncFolder(std::string_view folder);

// A hidden name in the final file's folder that no process makes twice: this program's
// marker, this process's id and start time and a count (a path as the file system spells
// it: ResolvePath's result).
PLATFORM_API std::string TemporaryPathBeside(const std::string& finalPath);

// Keeps the file at `finalPath` under a fresh hidden name beside it (a hard link, or a synced
// copy where the file system has none), noted for removal: that name, or "" when no file is
// there. `error` is set when the file is there and can be kept neither way. Without
// `syncCopy` a copy's data are left for the caller to sync if it ever puts the copy back.
PLATFORM_API std::string KeepAside(const std::string& finalPath, int& error, bool syncCopy = true);

// Removes, in the folder (a system path) and its sub-folders down to `depth` levels, the
// hidden files of whole-file writers whose process no longer runs (killed, or gone with its
// machine or its container), after putting back the earlier files of a group such a process
// left half in place: only names of the exact form made here, never a user's. Call it where
// no run can be writing there: under the work-folder lock. Links and other users'
// sub-folders are not followed. How many went.
PLATFORM_API std::size_t SweepTemporaries(std::string_view systemFolder, int depth);

// For a writer in a folder that no run's sweep reaches (a caller's folder, the driver's own
// work folder): removes there, as SweepTemporaries does, the hidden files of whole-file
// writers whose process no longer runs, before the file at `finalSystemPath` is written. No
// lock keeps other writers out of such a folder: only the writer's process decides.
PLATFORM_API void SweepBeside(std::string_view finalSystemPath);

// Removes every hidden file of this process not yet in place (an earlier file of a group
// not yet whole goes back to its name first) and lets no other be made;
// for the end of a process that was interrupted (an unnamed file goes with the process).
// It does not return the registry: only the end of the process may follow.
PLATFORM_API void RemoveOwnTemporariesForExit();

// Creates a work file (a system path) afresh: what stands at the name is removed first (a
// link itself, never its target), then the file is created exclusively without following a
// link. Returns the descriptor (O_CLOEXEC plus `flags`, e.g. O_RDWR) or -1 with errno set.
PLATFORM_API int CreateWorkFile(std::string_view systemPath, int flags, mode_t mode = 0644);

// CreateWorkFile as a stdio stream ("wb" or "w+b"); nullptr with errno set.
PLATFORM_API std::FILE* CreateWorkStream(std::string_view systemPath, const char* mode);
// A stream appending to a work file ("ab"), created when missing; a link at the name,
// symbolic or hard, is refused, never followed (OpenKeptFile). nullptr with errno set.
PLATFORM_API std::FILE* AppendWorkStream(std::string_view systemPath);

// Copies `from` into the work file `to` (system paths), created afresh as CreateWorkFile
// does; a copy that fails leaves nothing at `to`. False with errno in *error when given
// (a full disk stays ENOSPC or EFBIG).
PLATFORM_API bool CopyToWorkFile(std::string_view from, std::string_view to, int* error = nullptr);

// The same for a work file that only readers use: `to` is made a second name of `from` (a
// hard link, its bytes written once), a copy where the file system has no hard links.
PLATFORM_API bool LinkToWorkFile(std::string_view from, std::string_view to, int* error = nullptr);

}  // namespace platform
