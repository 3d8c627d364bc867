// Kiv::internal::LoadArena: where the descriptors made while a library
// loads get their memory.
//
// Loading a library describes its types: a few hundred small objects
// (descriptors, attributes, their definitions and tables) that live for the
// whole process. On a heap nobody has used yet, malloc takes over a hundred
// instructions for each of them. While a LoadingTypes scope is open (the
// static initialisers that describe types), KivType, KivAttr and their
// parts come from one static block by bumping a pointer instead; outside
// that scope, or once the block is used up, from the heap as usual. Freeing
// an object of the block only destroys it: its bytes stay, which is what a
// descriptor made at load costs anyway.
//
// Ownership: the block belongs to the process; nothing in it is ever reused.
// WARNING: the bump is atomic and the scope counter too, so a thread that
// makes types while another loads is safe; its objects may land in the
// block, which changes nothing but where they live.
//
//   struct TypesLoaded {
//       TypesLoaded() {
//           Kiv::internal::LoadingTypes loading;
//           Fru::Gpo::_fwkType();   // its descriptor and attributes in the block
//       }
//   } const typesLoaded;
#pragma once

#include <Kiv/Export.h>

#include <cstddef>

namespace Kiv::internal {

// Memory for a descriptor's object of `size` bytes, aligned for pointers
// (what the registry's objects need): from the block while types are being
// loaded and it has room, else from ::operator new.
void* loadArenaNew(std::size_t size);
// Releases what loadArenaNew gave: nothing for the block, ::operator delete
// for the rest.
void loadArenaDelete(void* p) noexcept;

// The same memory for containers of the descriptors' parts.
template <class T>
struct LoadArenaAllocator {
    using value_type = T;
    LoadArenaAllocator() = default;
    template <class U>
    LoadArenaAllocator(LoadArenaAllocator<U> const&) noexcept {}
    T* allocate(std::size_t n) { return static_cast<T*>(loadArenaNew(n * sizeof(T))); }
    void deallocate(T* p, std::size_t) noexcept { loadArenaDelete(p); }
    friend bool operator==(LoadArenaAllocator, LoadArenaAllocator) noexcept { return true; }
};

// Open while a library's static initialisers describe types.
class KIV_EXPORT LoadingTypes {
public:
    LoadingTypes();
    ~LoadingTypes();
    LoadingTypes(LoadingTypes const&) = delete;
    LoadingTypes& operator=(LoadingTypes const&) = delete;
};

} // namespace Kiv::internal
