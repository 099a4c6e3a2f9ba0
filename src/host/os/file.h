#pragma once
// Buffered C-library files on native paths, plus the calls that make a replacement
// of a file durable.
#include <cstdint>
#include <cstdio>

namespace host::os {

// fopen with the C library's mode strings ("rb", "wb", "ab", "rb+", ...).
std::FILE* OpenFile(const char* path, const char* mode);

// Flushes the C library's buffer and asks the kernel to put the data on the disk.
bool FlushAndSync(std::FILE* file);

// Size of a regular file in bytes, or -1 when it is missing or not a file.
int64_t GetFileSize(const char* path);

// Atomically replaces `to` with `from` (both in one folder) and syncs the folder,
// so that after a crash either the old or the new file is found under `to`.
enum class ReplaceResult {
  kNotReplaced,        // `to` is as it was and `from` still exists
  kReplaced,           // `to` is the new file and the folder is on the disk
  kReplacedNotSynced,  // `to` is the new file, but a crash now could bring back the old one
};
ReplaceResult ReplaceFile(const char* from, const char* to);
// Both replaced results: the new file is in place.
inline bool WasReplaced(ReplaceResult r) { return r != ReplaceResult::kNotReplaced; }

bool RemoveFile(const char* path);

// A file's times in seconds since 1970-01-01 UTC. Creation time falls back to the
// last write time where the file system does not record it.
struct FileTimes {
  int64_t creation;
  int64_t access;
  int64_t write;
};
bool GetFileTimes(const char* path, FileTimes* out);

}  // namespace host::os
