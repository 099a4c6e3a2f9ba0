// The start menu's root (no entries of its own).
void on_create() {
}
