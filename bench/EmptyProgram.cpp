// The baseline of the start-up figure: an empty C++ program.
int main() { return 0; }
