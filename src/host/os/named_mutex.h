#pragma once
// Process-wide named mutexes, kept as lock files held with flock. A lock ends with
// the process that holds it, so a crashed holder never blocks the next start.
// Names beginning with "Global\" live in $HOST_MUTEX_DIR (default /tmp/host-mutex),
// other names in $XDG_RUNTIME_DIR (falling back to the same folder).
#include <memory>
#include <string>
#include <string_view>

namespace host::os {

class NamedMutex {
 public:
  ~NamedMutex();  // releases (when owned) and closes
  NamedMutex(const NamedMutex&) = delete;
  NamedMutex& operator=(const NamedMutex&) = delete;

  // True when a mutex of this name exists, i.e. some holder (this process included,
  // through another handle) owns it.
  static bool Exists(std::u16string_view name);

  // Creates the mutex, taking ownership when `own` is set. When another holder has
  // it, the handle is returned without ownership and *already_existed is true.
  // Null when the lock file cannot be made (no folder, no permission, bad name).
  static std::unique_ptr<NamedMutex> Create(std::u16string_view name, bool own, bool* already_existed);

  // Gives up ownership; the handle stays open.
  void Release();
  bool owned() const { return owned_; }
  const std::string& path() const { return path_; }

 private:
  NamedMutex(int fd, std::string path, bool owned) : fd_(fd), path_(std::move(path)), owned_(owned) {}

  int fd_;
  std::string path_;
  bool owned_;
};

// The lock file that stands for a mutex name; empty when the name cannot be mapped.
std::string NamedMutexPath(std::u16string_view name);

}  // namespace host::os
