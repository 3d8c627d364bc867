// Uses a few public types through the chief header alone, as a caller of the
// library does, and prints what the driving test checks; then checks the type
// registry and the .kiv.type section of the library file named by its one
// argument (RegistryCheck.cpp).
#include "RegistryCheck.h"

#include <HwSb820>

#include <iostream>

int main(int argc, char** argv) {
    std::cout << "version " << Hardware::Sb820::libraryVersion() << '\n';
    std::cout << "compiled against " << HWSB820_VERSION_MAJOR << '.' << HWSB820_VERSION_MINOR << '.'
              << HWSB820_VERSION_PATCH << " (" << HWSB820_VERSION_STRING << ")\n";

    Kiv::Ptr<Kiv::Entity> entity(new Kiv::Entity("consumer"));
    Kiv::Ptr<Kiv::Entity> second = entity;
    std::cout << Kiv::format("entity %s refs %u", entity->name().charPtr(),
                             static_cast<unsigned>(entity->references())).charPtr()
              << '\n';
    second = nullptr;
    std::cout << "refs " << entity->references() << '\n';

    std::cout << "direction " << Hardware::Sb820::stringValue(Hardware::Sb820::output).charPtr() << '\n';

    // The exceptions the library raises are declared by the chief header.
    try {
        Hardware::Sb820::DirectionInstance(7);
        std::cout << "no exception\n";
    } catch (Kiv::RangeException const& e) {
        std::cout << "refused: " << e.what() << '\n';
    }

    if (argc != 2) {
        std::cerr << "usage: consumer <installed libHwSb820 file>\n";
        return 2;
    }
    int const mismatches = checkRegistry(argv[1]);
    std::cout << "registry mismatches " << mismatches << '\n';
    return mismatches == 0 ? 0 : 1;
}
