// The loading screen: shown while the game loads; it closes itself once the engine's
// progress is full, which ends the loading-screen request.
void on_create(ui_node@ root) {
  set_update_function("update");
}

void update() {
  if (get_loading_progress() >= 1.0f) exit_request();
}
