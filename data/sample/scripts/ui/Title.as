// The title screen: the root of the title menu. The decide input opens the start menu.
ui_node@ start_button;

void on_create(ui_node@ root) {
  @start_button = ui_node(1, "start", root);
  start_button.set_label("start");
  start_button.set_shortcut(0x2);
}

void on_decided(const string &in label, uint id) {
  if (label == "start") change_request("StartMenu");
}
