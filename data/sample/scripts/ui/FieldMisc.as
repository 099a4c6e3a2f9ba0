// The field's talk and notice screen: it shows the talk line's text (game data 388) while
// one is published, and while one is, the decide input ends the line.
ui_node@ next_button;
ui_node@ line_text;

void on_create(ui_node@ root) {
  @next_button = ui_node(1, "next", root);
  next_button.set_label("next");
  next_button.set_shortcut(0x2);
  @line_text = ui_node(14, "line", root);
  set_update_function("update");
}

void update() {
  if (!is_game_data_changed(388)) return;
  vptr text;
  if (get_game_data_text(388, text)) {
    line_text.set_text(text);
  } else {
    line_text.set_text("");
  }
}

void on_decided(const string &in label, uint id) {
  vptr text;
  if (label == "next" && get_game_data_text(388, text)) notify_message_end(-1);
}
