// Kiv::Ptr: the counted reference to a PtrInterface object.
//
// Copying adds a reference, destroying or reassigning drops one; moving
// transfers it. Ptr<T const> is a reference to a constant object.
//
//   Kiv::Ptr<Sb820Config> cfg = sb820ConfigFactory("sb820");   // count 1
//   Kiv::Ptr<Kiv::Entity const> e = cfg;                        // count 2
//   auto same = Kiv::dynamicPtrCast<Sb820Config const>(e);      // null if not one
#pragma once

#include <cstddef>
#include <functional>
#include <type_traits>
#include <utility>

namespace Kiv {

template <class T>
class Ptr {
public:
    using element_type = T;

    Ptr() noexcept = default;
    Ptr(std::nullptr_t) noexcept {}
    Ptr(T* p) noexcept : p_(p) { if (p_) p_->newRef(); }
    Ptr(Ptr const& o) noexcept : p_(o.p_) { if (p_) p_->newRef(); }
    Ptr(Ptr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ptr(Ptr<U> const& o) noexcept : p_(o.ptr()) { if (p_) p_->newRef(); }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ptr(Ptr<U>&& o) noexcept : p_(o.releaseUncounted()) {}
    ~Ptr() { if (p_) p_->deleteRef(); }

    Ptr& operator=(Ptr const& o) noexcept { Ptr(o).swap(*this); return *this; }
    Ptr& operator=(Ptr&& o) noexcept { Ptr(std::move(o)).swap(*this); return *this; }
    Ptr& operator=(std::nullptr_t) noexcept { Ptr().swap(*this); return *this; }

    T* ptr() const noexcept { return p_; }
    T* operator->() const noexcept { return p_; }
    T& operator*() const noexcept { return *p_; }
    explicit operator bool() const noexcept { return p_ != nullptr; }

    void swap(Ptr& o) noexcept { std::swap(p_, o.p_); }
    // Gives up the reference without dropping it; the caller now owns it.
    T* releaseUncounted() noexcept { return std::exchange(p_, nullptr); }

private:
    T* p_ = nullptr;
};

template <class T, class U>
bool operator==(Ptr<T> const& a, Ptr<U> const& b) noexcept { return a.ptr() == b.ptr(); }
template <class T>
bool operator==(Ptr<T> const& a, std::nullptr_t) noexcept { return a.ptr() == nullptr; }
template <class T, class U>
bool operator==(Ptr<T> const& a, U const* b) noexcept { return a.ptr() == b; }

template <class T, class U>
Ptr<T> dynamicPtrCast(Ptr<U> const& p) { return Ptr<T>(dynamic_cast<T*>(p.ptr())); }
template <class T, class U>
Ptr<T> constPtrCast(Ptr<U> const& p) { return Ptr<T>(const_cast<T*>(p.ptr())); }

} // namespace Kiv

template <class T>
struct std::hash<Kiv::Ptr<T>> {
    std::size_t operator()(Kiv::Ptr<T> const& p) const noexcept { return std::hash<T*>()(p.ptr()); }
};
