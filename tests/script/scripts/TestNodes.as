// A screen that builds its tree from script nodes under the root it receives.
string trace;

void on_create(ui_node@ root) {
  ui_node@ picture = ui_node(5, "picture", root);
  picture.set_reference(0, 8);
  picture.set_size(100, 50);
  picture.set_trans(10, 0, 1.5707963);
  ui_node@ text = ui_node(14, "text", root);
  text.set_text("absent_message");
  text.set_align(2, 2);
  text.set_align(3, 0);  // out of range: ignored
  ui_node@ sized = ui_node(14, "sized", text);
  sized.set_size(200, 40);
  sized.set_font_size(30);
  sized.set_number_text(-42);
  ui_node@ bar = ui_node(6, "bar", null);
  bar.set_parent(picture);
  ui_node@ list = ui_node(12, "list_with_a_name_longer_than_sixty_three_characters_is_cut_to_fit_it", root);
  list.set_item_size(100, 20);
  list.set_item_num(1, 8);
  list.set_scroll_limit_item_num(3, 4);
  list.set_scroll_limit_item_num(0xFFFFFFFF, 5);  // only the second limit
  ui_node@ item = ui_node(5, "item", null);
  list.set_item(item, 0);
  picture.set_item(ui_node(5, "stray", list), 0);  // not a list: nothing, the handle is still released
  ui_node@ yes = ui_node(1, "yes", root);
  ui_node@ no = ui_node(1, "no", root);
  yes.set_label("button_label_longer_than_thirty_one_characters");
  yes.set_next_cursor(3, no);
  yes.set_next_cursor(4, no);  // no such direction
  yes.set_next_cursor(2, picture);  // not a button
  no.set_disable_focus(true);
  no.focus_request();
  picture.set_color(255, 0, 51, 255);
  picture.set_uv(0.25, 0, 0.75, 1);
  text.set_color(0, 255, 0, 128);
  bar.set_uv(0.5, 0.5, 0.5, 0.5);  // not a picture: nothing
  picture.set_draw_prio(100, true);
  trace += "prio:" + picture.get_draw_prio(true) + "," + bar.get_draw_prio(false) + "," + list.get_draw_prio(false) + ";";
  ui_node@ mover = ui_node(21, "mover", root);
  mover.set_move(3, 4);
  mover.set_pad_move_rev(true, false);
  float mx = -1, my = -1;
  picture.get_move(mx, my);  // not a pad move: 0
  trace += "move:" + mx + ",";
  mover.get_move(mx, my);
  trace += mx + "," + my + ";";
  picture.set_parent(root);  // already there: keeps its place
  picture.set_parent(picture);  // under itself or a descendant: refused
  text.set_parent(sized);
  list.set_event_status(15);
  list.set_alpha(0.5);
  float w, h;
  picture.get_size(w, h);
  trace += "size:" + w + "," + h + ";";
  float x, y;
  picture.get_trans(x, y);
  trace += "trans:" + int(x + 0.5) + "," + int(y + 0.5) + ";";
  trace += "alpha:" + list.get_alpha() + ";";
  ui_node@ kept = root;  // the root node may be kept and dropped freely
}
