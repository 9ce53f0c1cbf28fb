// Syncs made no-ops, for measuring what durability costs a program: loaded with LD_PRELOAD,
// fsync, fdatasync, syncfs, sync_file_range and sync return at once as if done.
#include <fcntl.h>
#include <unistd.h>

#define INTERPOE __attribute__((visibility("default")))

extern "C" {
INTERPOE int fsync(int) { return 0; }
INTERPOE int fdatasync(int) { return 0; }
INTERPOE int syncfs(int) { return 0; }
INTERPOE int sync_file_range(int, off64_t, off64_t, unsigned int) { return 0; }
INTERPOE void sync() {}
}
