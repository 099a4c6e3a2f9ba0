// The title screen: the root of the title menu.
void on_create() {
}
