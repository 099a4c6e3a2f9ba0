// The start menu below the title screen: entry 1 starts a new game of the main scenario
// once the base data is ready; closing the menu lets the title layer start the game.
ui_node@ new_game_button;

void on_create(ui_node@ root) {
  @new_game_button = ui_node(1, "new_game", root);
  new_game_button.set_label("new_game");
  new_game_button.set_shortcut(0x2);
}

void on_decided(const string &in label, uint id) {
  if (label != "new_game" || !is_usable_start_menu_contents(1)) return;
  set_game_scenario_of_tobren();
  set_user_data_slot_for_new_game();
  exit_request();
}
