// The program entry: builds the platform extension and runs the program over it. Takes no
// command-line option; returns the run's answer (0 on every orderly end).
#include <cstdio>

#include "app_shell/engine_scheme_extension.h"
#include "app_shell/program.h"
#include "engine/core/run_log.h"
#include "host/os/path.h"

int main() {
  // The saves and settings live under the user's folder; a run without one would put
  // them wherever an empty path leads.
  if (host::os::UserProfileFolder() == nullptr) {
    std::fprintf(stderr, "veldrake: neither USERPROFILE nor HOME names the user's folder, where the game keeps its saves\n");
    zk::LogRunStep("exit status %d", 1);
    return 1;
  }
  // A relative folder is taken against the working directory once, here: the save worker
  // would otherwise read the save folder built from it as a path under the data folder.
  if (!host::os::AnchorUserProfileFolder()) {
    std::fprintf(stderr, "veldrake: the user's folder \"%s\" cannot be made absolute against the working directory\n",
                 host::os::UserProfileFolder());
    zk::LogRunStep("exit status %d", 1);
    return 1;
  }
  app::EngineSchemeExtension extension(app::kProductTitle, nullptr);
  const int status = app::RunProgram(extension);
  zk::LogRunStep("exit status %d", status);
  return status;
}
