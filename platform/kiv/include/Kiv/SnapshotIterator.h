// Kiv::SnapshotIterator<T>: counted references to the members of an
// observer list, in list order, taken at construction and dropped at
// destruction (which may destroy observers whose last holder it was).
// Up to Inline members it lives on the stack: no heap allocation.
// Bookkeeping of deliverNotification (<Kiv/Notifier.h>).
#pragma once

#include <Kiv/ListRaw.h>

#include <cassert>
#include <cstddef>
#include <memory>

namespace Kiv {

template <class T, std::size_t Inline = 8>
class SnapshotIterator {
public:
    explicit SnapshotIterator(ListRaw<T> const& list) : size_(list.count()) {
        T** out = inline_;
        if (size_ > Inline) {
            heap_.reset(new T*[size_]);
            out = heap_.get();
        }
        data_ = out;
        for (T* t = list.head(); t; t = t->kivListNext_) {
            assert(out != data_ + size_ && "the list holds more members than it counts");
            t->newRef();
            *out++ = t;
        }
        assert(out == data_ + size_ && "the list holds fewer members than it counts");
    }
    SnapshotIterator(SnapshotIterator const&) = delete;
    SnapshotIterator& operator=(SnapshotIterator const&) = delete;
    ~SnapshotIterator() {
        for (std::size_t i = 0; i < size_; ++i) data_[i]->deleteRef();
    }

    T* const* begin() const { return data_; }
    T* const* end() const { return data_ + size_; }
    std::size_t size() const { return size_; }

private:
    std::size_t size_;
    T** data_;
    T* inline_[Inline];
    std::unique_ptr<T*[]> heap_;
};

} // namespace Kiv
