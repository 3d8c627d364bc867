// The library's registered types, in registration order: the one list that
// the registration (type nodes) and the .kiv.type section both read.
//
// The .kiv.type section lists the qualified names for tools that read the
// shared object without loading it: each name is a NUL-terminated byte
// array of its own; an array of 32 bytes or more starts on a 32-byte
// boundary, and so does the first name of the second group (the types of
// the configuration entities, from FanController on); the gaps are zeros.
// A reader takes every maximal run of non-zero bytes as one name.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace Hardware::Sb820::internal {

struct RegisteredType {
    std::string_view qualifiedName;
    bool startsGroup;   // starts the second group of the section
};

inline constexpr RegisteredType registeredTypes[] = {
    {"Hardware::Sb820::Direction", false},
    {"Hardware::Sb820::Polarity", false},
    {"Hardware::Sb820::Sb820Gpo", false},
    {"Hardware::Sb820::GpoHamImplPresentReactor", false},
    {"Hardware::Sb820::Sb820GpoImpl", false},
    {"Hardware::Sb820::LedOffset", false},
    {"Hardware::Sb820::LedBlock", false},
    {"Hardware::Sb820::FanController", true},
    {"Hardware::Sb820::Sb820TempInput", false},
    {"Hardware::Sb820::Sb820TempSensor", false},
    {"Hardware::Sb820::OperationalMode", false},
    {"Hardware::Sb820::Sb820Config", false},
};

inline constexpr std::size_t typeSectionAlignment = 32;

// Where each name's array starts, and the section's size.
struct TypeSectionLayout {
    std::size_t offsets[std::size(registeredTypes)]{};
    std::size_t size = 0;
};

constexpr std::size_t alignedUp(std::size_t at) {
    return (at + typeSectionAlignment - 1) / typeSectionAlignment * typeSectionAlignment;
}

constexpr TypeSectionLayout typeSectionLayout() {
    TypeSectionLayout layout;
    std::size_t at = 0;
    for (std::size_t i = 0; i < std::size(registeredTypes); ++i) {
        std::size_t const bytes = registeredTypes[i].qualifiedName.size() + 1;
        if (bytes >= typeSectionAlignment || registeredTypes[i].startsGroup) at = alignedUp(at);
        layout.offsets[i] = at;
        at += bytes;
    }
    layout.size = at;
    return layout;
}

inline constexpr TypeSectionLayout typeSection = typeSectionLayout();

// The section's bytes.
constexpr std::array<char, typeSection.size> typeSectionBytes() {
    std::array<char, typeSection.size> bytes{};
    for (std::size_t i = 0; i < std::size(registeredTypes); ++i)
        for (std::size_t c = 0; c < registeredTypes[i].qualifiedName.size(); ++c)
            bytes[typeSection.offsets[i] + c] = registeredTypes[i].qualifiedName[c];
    return bytes;
}

} // namespace Hardware::Sb820::internal
