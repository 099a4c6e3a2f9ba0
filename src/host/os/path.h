#pragma once
// Path queries and folder operations on native paths.
#include <cstdint>
#include <string>
#include <string_view>

namespace host::os {

// Copies the path of the running executable into `out` (terminated) and returns its
// length; 0 when it does not fit in `capacity` bytes or cannot be read.
uint32_t GetModulePath(char* out, uint32_t capacity);

// Makes `path` absolute against the working directory and folds "." and ".."
// segments. Returns the length written, or the size needed (terminator included)
// when `capacity` is too small, or 0 on failure.
uint32_t GetFullPath(const char* path, char* out, uint32_t capacity);

// The user's folder: $USERPROFILE, else $HOME (an empty value counts as not set).
// Null when neither names one.
const char* UserProfileFolder();

// Makes $USERPROFILE and $HOME absolute against the working directory where they name a
// relative folder (rewriting the variables; "." and ".." segments folded). The program
// calls it once at start, before any thread runs: paths the engine builds under the user's
// folder are resolved by readers that take a relative path for a data path under the
// data root, so a relative profile would name a folder the saves never reach. False, with
// the variables as they were, when neither names a folder or the one in use cannot be made
// absolute.
bool AnchorUserProfileFolder();

// Replaces every %NAME% with the environment variable NAME; names that are not set
// stay as typed. USERPROFILE is UserProfileFolder(): when neither variable names a
// folder the expansion fails, so no path is ever built from the filesystem root or the
// working directory in its place. Returns the length written, or 0 when the result
// does not fit in `capacity` bytes or USERPROFILE has no folder.
uint32_t ExpandEnvironment(const char* text, char* out, uint32_t capacity);

bool PathExists(const char* path);
bool IsDirectory(const char* path);

// Creates every missing folder before the last '/' of `path`; a trailing '/' makes
// the last component a folder too. True when all of them exist afterwards.
bool EnsureDirectoriesFor(const char* path);

// Renames `from` to `to`; fails when `to` exists.
bool MoveFileNoReplace(const char* from, const char* to);

// Removes a folder; fails when it still holds anything.
bool RemoveEmptyDirectory(const char* path);

// The folder part of a path up to and without its last '/'; "." when it has none.
std::string DirectoryOf(std::string_view path);

}  // namespace host::os
