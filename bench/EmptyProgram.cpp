// The baseline of the start-up figure: an empty C++ program, linked to the
// C++ runtime like any C++ program.
int main() { return 0; }
