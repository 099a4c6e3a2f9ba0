// The "MapMenu" screen of the sample disc: its root only.
void on_create(ui_node@ root) {
}
