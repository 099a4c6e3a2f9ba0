// The program entry: builds the platform extension and runs the program over it. Takes no
// command-line option; returns the run's answer (0 on every orderly end).
#include "app_shell/engine_scheme_extension.h"
#include "app_shell/program.h"
#include "engine/core/run_log.h"

int main() {
  app::EngineSchemeExtension extension(app::kProductTitle, nullptr);
  const int status = app::RunProgram(extension);
  zk::LogRunStep("exit status %d", status);
  return status;
}
