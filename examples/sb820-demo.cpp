// sb820-demo: what a program linked with libHwSb820 sees.
//
// Prints the loaded library's version, makes a framework entity held by a
// counted reference, and prints the text forms of the enumerations. Needs no hardware.
#include <HwSb820>

#include <Kiv/Entity.h>
#include <Kiv/Format.h>
#include <Kiv/Ptr.h>

#include <iostream>

int main() {
    namespace Sb820 = Hardware::Sb820;

    std::cout << "libHwSb820 " << Sb820::libraryVersion() << '\n';

    Kiv::Ptr<Kiv::Entity> root(new Kiv::Entity("sb820"));
    std::cout << Kiv::format("entity %s, held by %u reference(s)", root->name().charPtr(),
                             static_cast<unsigned>(root->references())).charPtr()
              << '\n';

    std::cout << "gpo direction " << Sb820::stringValue(Sb820::output).charPtr() << ", polarity "
              << Sb820::activeLo << ", mode " << Sb820::valueToStrep(Sb820::diagsMode).charPtr() << '\n';
    return 0;
}
