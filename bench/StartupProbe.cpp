// The start-up figure's program: linked to the library, it loads it and
// runs its initialisers, then exits without doing anything. The call that
// can never run keeps the link to the library whatever the linker's
// --as-needed default.
#include <HwSb820>

int main(int argc, char**) {
    if (argc > 1000) return Hardware::Sb820::sb820ConfigFactory("sb820") ? 1 : 2;
    return 0;
}
