// Kiv::castMemo<T, Site>(p): dynamic_cast<T*>(p) down from a base U that
// remembers, per call site, the last dynamic type it cast, and answers for
// that type again with a comparison and a static_cast instead of a search
// of the class hierarchy. A replicated member passes the same few casts (a
// notifiee's notifier, an adapter's flow-out, a reference read from a
// record) once or twice each; with the search they cost more than the rest
// of those steps together.
//
// Guarantees: the answer is dynamic_cast's, always: null for null, null
// through the search for an object that is not a T. The memo only ever
// holds a type whose objects are T's, so any value another thread stored is
// as good as this thread's. T derives from U, not virtually (a static_cast
// must reach it).
// Cost: typeid of the object (two loads) and one comparison when the type
// is the remembered one; dynamic_cast's search otherwise.
// Threads: any; the memo is one relaxed atomic word per call site.
//
//   struct BoundNotifierCast {};
//   Fru::Gpo const* g = Kiv::castMemo<Fru::Gpo const, BoundNotifierCast>(notifier);
#pragma once

#include <atomic>
#include <type_traits>
#include <typeinfo>

namespace Kiv {

namespace castMemoDetail {
// One per target type and call site: the dynamic type last cast.
template <class T, class Site>
inline std::atomic<std::type_info const*> lastType{nullptr};
} // namespace castMemoDetail

template <class T, class Site, class U>
T* castMemo(U* p) {
    static_assert(std::is_base_of_v<std::remove_cv_t<U>, std::remove_cv_t<T>>, "a cast down from a base");
    if (!p) return nullptr;
    std::type_info const* const type = &typeid(*p);
    auto& memo = castMemoDetail::lastType<std::remove_cv_t<T>, Site>;
    if (type == memo.load(std::memory_order_relaxed)) return static_cast<T*>(p);
    T* const t = dynamic_cast<T*>(p);
    if (t) memo.store(type, std::memory_order_relaxed);
    return t;
}

} // namespace Kiv
