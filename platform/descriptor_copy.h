// The copy loop shared by the platform's file copies (not exported).
#pragma once

namespace platform {

// Copies what is left of `in` to `out` at its offset, inside the kernel where the file
// system can, through a buffer where it cannot. 0, or the errno of the failure (a full disk
// stays ENOSPC or EFBIG).
int CopyDescriptor(int in, int out);

}  // namespace platform
