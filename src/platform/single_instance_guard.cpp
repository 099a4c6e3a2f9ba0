#include <cstdio>
#include <cstdlib>

#include "host/os/text.h"
#include "host/ui/message_box.h"
#include "platform/game_window.h"
#include "runtime/name_hash.h"

namespace qor::system {
namespace {

// The guard's texts are kept in code page 932, as the game has always stored them.
constexpr char kSecondInstance[] = "\x91\xbd\x8f\x64\x8b\x4e\x93\xae\x8b\xd6\x8e\x7e";
constexpr char kMutexFailed[] =
    "\x83\x7e\x83\x85\x81\x5b\x83\x65\x83\x62\x83\x4e\x83\x58\x82\xcc\x8e\xe6\x93\xbe\x82\xc9\x8e\xb8\x94\x73";

[[noreturn]] void EndWithMessage(const char* cp932_text) {
  // Shown as UTF-16 so the Japanese text reads correctly whatever the system's
  // ANSI code page is.
  std::u16string text;
  host::os::DecodeCodePage(cp932_text, host::os::kCodePageShiftJis, &text);
  host::ui::ShowMessageBox(nullptr, text, u"");
  std::exit(kWindowExitCode);
}

}  // namespace

std::u16string SingleInstanceMutexName(std::u16string_view title) {
  const std::u16string whole(title);
  char hex[9];
  std::snprintf(hex, sizeof(hex), "%08x", util::NameHashWide(whole.c_str()));
  std::u16string name = u"Global\\";
  name += title.substr(0, 63);
  for (const char* c = hex; *c; ++c) name += static_cast<char16_t>(*c);
  return name;
}

void AcquireSingleInstanceMutex(std::u16string_view title) {
  const std::u16string name = SingleInstanceMutexName(title);
  if (host::os::NamedMutex::Exists(name)) EndWithMessage(kSecondInstance);
  bool already_existed = false;
  std::unique_ptr<host::os::NamedMutex> mutex = host::os::NamedMutex::Create(name, true, &already_existed);
  if (!mutex) EndWithMessage(kMutexFailed);
  if (already_existed) {
    mutex.reset();  // released and closed
    EndWithMessage(kSecondInstance);
  }
  GetWindowState().instance_mutex = std::move(mutex);
}

}  // namespace qor::system
