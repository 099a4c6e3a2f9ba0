// The start menu below the title screen.
void on_create() {
}
