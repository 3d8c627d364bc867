// How a notifier keeps its observers and announces a change to them.
//
// Guarantees of deliverNotification:
//   - observers are called in list order: attribute-log state adapters first
//     (the most recently bound first), then ordinary observers in the order
//     in which they were bound or registered;
//   - the pass works on a snapshot taken when it starts: an observer added
//     during the pass is not called in it; one removed during the pass is
//     still called if it is alive; one whose only remaining reference is the
//     snapshot's is passed over;
//   - an exception thrown by a callback never reaches the caller of the
//     change: the observer gets onNotificationException(id) and the pass
//     goes on with the next observer;
//   - up to 8 observers the snapshot lives on the stack (no allocation).
// WARNING: single-threaded; callers serialise access to a notifier.
//
//   class Config : public Kiv::Entity {
//   public:
//       class NotifieeConst;                       // has `NotifieeConst* kivListNext_`
//       Kiv::ListRaw<NotifieeConst>& kivNotifieeList() const { return notifiees_; }
//       void modeIs(int m) {
//           if (m == mode_) return;
//           mode_ = m;
//           Kiv::deliverNotification(notifiees_, kModeAttr,
//                                    [](NotifieeConst& n) { n.onMode(); });
//       }
//   private:
//       mutable Kiv::ListRaw<NotifieeConst> notifiees_;
//   };
//   // NotifieeConst::notifierIs(n) calls
//   //     Kiv::NotifierBinding<Config, NotifieeConst>::notifierIs(*this, n);
#pragma once

#include <Kiv/Entity.h>
#include <Kiv/Exception.h>
#include <Kiv/ListRaw.h>
#include <Kiv/NotifieeConst.h>
#include <Kiv/Ptr.h>

#include <cstddef>
#include <memory>

namespace Kiv {

// Counted references to the members of a list, in list order, taken at
// construction and dropped at destruction (which may destroy observers).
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
            t->newRef();
            *out++ = t;
        }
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

template <class Observer, class Callback>
void deliverNotification(ListRaw<Observer> const& list, AttributeId id, Callback&& callback) {
    if (list.empty()) return;
    SnapshotIterator<Observer> snapshot(list);
    for (Observer* observer : snapshot) {
        if (observer->references() == 1) continue;
        try {
            Expect scope(0);
            callback(*observer);
        } catch (...) {
            try {
                observer->onNotificationException(id);
            } catch (...) {
                // A failing error handler is its observer's own problem.
            }
        }
    }
}

// The list handling of an observer class Observer of notifier type Observed.
// Observed provides `ListRaw<Observer>& kivNotifieeList() const`; Observer
// derives from PtrInterface::NotifieeConst and has `Observer* kivListNext_`.
template <class Observed, class Observer>
class NotifierBinding {
public:
    // Binds to n (converted to Observed; another type counts as null) and
    // moves the observer from the old notifier's list to the new one's.
    static void notifierIs(Observer& o, Ptr<PtrInterface const> const& n) {
        Observed const* next = dynamic_cast<Observed const*>(n.ptr());
        Observed const* old = notifierOf(o);
        if (next == old) return;
        Ptr<Observed const> keepOld(old);
        o.PtrInterface::NotifieeConst::notifierIs(Ptr<PtrInterface const>(next));
        if (!o.isRegisteredNotifiee()) return;
        if (old) old->kivNotifieeList().remove(&o);
        if (next) link(*next, o);
    }

    static void isRegisteredNotifieeIs(Observer const& o, bool registered) {
        if (registered == o.isRegisteredNotifiee()) return;
        o.PtrInterface::NotifieeConst::isRegisteredNotifieeIs(registered);
        Observed const* n = notifierOf(o);
        if (!n) return;
        Observer* self = const_cast<Observer*>(&o);
        if (registered)
            link(*n, *self);
        else
            n->kivNotifieeList().remove(self);
    }

    // Called by the observer's destructor: leave the notifier's list.
    static void observerGone(Observer& o) {
        if (Observed const* n = notifierOf(o); n && o.isRegisteredNotifiee())
            n->kivNotifieeList().remove(&o);
    }

    // Called by the notifier's destructor: unlink every observer and make it
    // forget its notifier (observers are not destroyed).
    static void notifierGone(ListRaw<Observer>& list) {
        list.clear([](Observer* o) { o->notifierGoneIs(); });
    }

    static Observed const* notifierOf(Observer const& o) {
        return static_cast<Observed const*>(o.notifierRaw());
    }

private:
    static void link(Observed const& n, Observer& o) {
        ListRaw<Observer>& list = n.kivNotifieeList();
        if (dynamic_cast<Entity::KivNboAttrLogSa*>(o.kivRawReactor()))
            list.pushFront(&o);
        else
            list.pushBack(&o);
    }
};

} // namespace Kiv
