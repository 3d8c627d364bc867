// Uses a few public types through the installed headers and prints what the
// driving test checks.
#include <HwSb820>

#include <Kiv/Entity.h>
#include <Kiv/Format.h>
#include <Kiv/Ptr.h>
#include <values/Direction.h>

#include <iostream>

int main() {
    std::cout << "version " << Hardware::Sb820::libraryVersion() << '\n';

    Kiv::Ptr<Kiv::Entity> entity(new Kiv::Entity("consumer"));
    Kiv::Ptr<Kiv::Entity> second = entity;
    std::cout << Kiv::format("entity %s refs %u", entity->name().charPtr(),
                             static_cast<unsigned>(entity->references())).charPtr()
              << '\n';
    second = nullptr;
    std::cout << "refs " << entity->references() << '\n';

    std::cout << "direction " << Hardware::Sb820::stringValue(Hardware::Sb820::output).charPtr() << '\n';
    return 0;
}
