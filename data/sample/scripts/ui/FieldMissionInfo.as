// The field's mission tracker: the tracked mission's first purpose (game data 435) while a
// mission is tracked.
ui_node@ purpose_text;

void on_create(ui_node@ root) {
  @purpose_text = ui_node(14, "purpose", root);
  set_update_function("update");
}

void update() {
  if (!is_game_data_changed(435)) return;
  vptr text;
  if (get_game_data_text(435, text)) {
    purpose_text.set_text(text);
  } else {
    purpose_text.set_text("");
  }
}
