// The field's talk and notice screen: while a talk line is shown (game data 385 valid,
// its text game data 388) the decide input ends the line.
ui_node@ next_button;

void on_create(ui_node@ root) {
  @next_button = ui_node(1, "next", root);
  next_button.set_label("next");
  next_button.set_shortcut(0x2);
}

void on_decided(const string &in label, uint id) {
  uint line = 0;
  if (label == "next" && get_game_data_uint(385, line)) notify_message_end(-1);
}
