// The "PauseMenu" screen of the sample disc. The cancel key closes it and the game goes on;
// its one entry, taken with the decide key, returns to the title.
ui_node@ title_button;
ui_node@ cancel_button;

void on_create(ui_node@ root) {
  @title_button = ui_node(1, "title", root);
  title_button.set_label("title");
  title_button.set_shortcut(0x2);
  @cancel_button = ui_node(1, "cancel", root);
  cancel_button.set_label("cancel");
  cancel_button.set_shortcut(0x1);
}

void on_decided(const string &in label, uint id) {
  if (label == "title") world_shutdown_request();
  exit_request();
}
