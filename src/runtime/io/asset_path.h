#pragma once
// The asset root and the resolution of data paths against it.
#include <cstddef>
#include <cstdint>

namespace qor::io {

// Path buffers hold at most 255 characters and a terminator.
inline constexpr size_t kMaxPath = 256;

// Copies the root, turning every '\\' into '/' and appending '/' when missing.
// Null or empty clears the root. False (root unchanged) when it does not fit.
bool SetAssetRoot(const char* path);
// Copies the current root (possibly empty) into `out`; false when it does not fit.
bool GetAssetRoot(char* out, size_t capacity);

// Resolves a data path: one leading '/' and then a leading "assets:/" are skipped
// and the rest is appended to `root` (the asset root when null). Data paths come
// from data files, so they must stay inside the root: a path that is absolute (a
// further leading '/' or any ':'), or that holds a ".." segment, is refused. False,
// with `out` emptied, when the path is refused or the result does not fit.
bool ResolveAssetPath(char* out, size_t capacity, const char* path, const char* root = nullptr);

// Resolves a path the engine built itself (the save folder): an absolute path is
// taken as it is, anything else resolves as a data path.
bool ResolveEnginePath(char* out, size_t capacity, const char* path);

// True for a path that ResolveEnginePath takes as absolute.
bool IsAbsolutePath(const char* path);

}  // namespace qor::io
