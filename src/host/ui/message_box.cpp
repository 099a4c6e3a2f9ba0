#include "host/ui/message_box.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/os/text.h"
#include "host/ui/ui_state.h"

namespace host::ui {
namespace {

bool AutoAnswer() {
  if (const char* mode = std::getenv("HOST_MESSAGEBOX")) {
    if (std::strcmp(mode, "auto") == 0) return true;
    if (std::strcmp(mode, "sdl") == 0) return false;
  }
  if (std::getenv("CI")) return true;
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  return driver && (std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0);
}

void AppendToLog(const std::string& caption, const std::string& text) {
  const char* path = std::getenv("HOST_MESSAGEBOX_LOG");
  if (!path || !*path) return;
  std::FILE* f = std::fopen(path, "a");
  if (!f) return;
  std::string line = caption + "\t";
  for (char c : text) {
    if (c == '\n') line += "\\n";
    else if (c != '\r') line += c;
  }
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), f);
  std::fclose(f);
}

}  // namespace

int32_t ShowMessageBox(WindowHandle owner, std::u16string_view text, std::u16string_view caption) {
  UiState& s = State();
  s.message_boxes.push_back({std::u16string(text), std::u16string(caption)});
  const std::string text8 = host::os::Utf16ToUtf8(text);
  const std::string caption8 = host::os::Utf16ToUtf8(caption);
  AppendToLog(caption8, text8);
  if (AutoAnswer()) return kMessageBoxOk;
  SDL_Window* parent = (owner && IsAlive(owner)) ? owner->sdl : nullptr;
  // SDL shows a box without video started; a failure still counts as answered.
  SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, caption8.c_str(), text8.c_str(), parent);
  return kMessageBoxOk;
}

}  // namespace host::ui
