// How a notifier keeps its observers and announces a change to them.
//
// Guarantees of deliverNotification(list, id, callback):
//   - observers are called in list order: attribute-log state adapters first
//     (the most recently bound first), then ordinary observers in the order
//     in which they were bound or registered;
//   - the pass works on a snapshot of counted references taken when it
//     starts, so every observer stays alive until the pass ends;
//   - an observer added during the pass is not called in it; one that leaves
//     the list during the pass but stays bound to this notifier is still
//     called (it was there when the change happened);
//   - an observer is passed over when the pass reaches it if the snapshot
//     holds its only reference, if it is being destroyed, or if it is no
//     longer bound to this notifier (unbound, rebound elsewhere, or the
//     notifier itself has gone): it would hear of a notifier it no longer has;
//   - an exception thrown by a callback never reaches the caller of the
//     change: the observer gets onNotificationException(id) and the pass
//     goes on with the next observer; the change is never undone;
//   - up to 8 observers the pass allocates nothing; the list keeps its
//     members between passes (SnapshotIterator.h), and over a longer list
//     only the first pass after the list grew, or a pass nested in another
//     after a change of the list, allocates.
// The caller keeps the notifier alive for the pass: announce(self, ...) does
// it for an announcing operation, as Kiv::countedThis(self) would. An
// observer may drop the notifier's last reference from a callback: the pass
// then calls nobody else.
// Cost: with plain counts, a pass over one observer is a count change on
// each side of its call; over an unchanged longer list, the cache's hold,
// one count change per observer before the first call and one after the
// last, and the calls; everything else (a changed list, atomic counts) goes
// out of line through SnapshotIterator.
// WARNING: single-threaded; callers serialise access to a notifier.
//
//   class Config : public Kiv::Entity {
//   public:
//       class NotifieeConst;                    // public `NotifieeConst* kivListNext_`
//       ~Config() override { Kiv::NotifierBinding<Config, NotifieeConst>::notifierGone(notifiees_); }
//       Kiv::ListRaw<NotifieeConst>& kivNotifieeList() const { return notifiees_; }
//       void modeIs(int m) {
//           if (m == mode_) return;
//           mode_ = m;
//           Kiv::announce(this, notifiees_, modeAttrId, [](NotifieeConst& n) { n.onMode(); });
//       }
//   private:
//       mutable Kiv::ListRaw<NotifieeConst> notifiees_;
//       int mode_ = 0;
//   };
//   // In Config::NotifieeConst:
//   //   notifierIs(n)             -> NotifierBinding<Config, NotifieeConst>::notifierIs(*this, n)
//   //   isRegisteredNotifieeIs(b) -> NotifierBinding<Config, NotifieeConst>::isRegisteredNotifieeIs(*this, b)
//   //   ~NotifieeConst()          -> NotifierBinding<Config, NotifieeConst>::observerGone(*this)
#pragma once

#include <Kiv/CastMemo.h>
#include <Kiv/Exception.h>
#include <Kiv/ListRaw.h>
#include <Kiv/NotifieeConst.h>
#include <Kiv/Ptr.h>
#include <Kiv/SnapshotIterator.h>

#include <cassert>
#include <cstdint>

namespace Kiv {

namespace notifierDetail {

// One observer's call in a pass: skipped when the snapshot holds its only
// reference, when it is being destroyed, or when it is bound elsewhere.
template <class Observer, class Callback>
inline void observerCalled(Observer* observer, PtrInterface const* notifier, AttributeId id, Callback& callback) {
    // Called when held by someone besides the snapshot (a count of at
    // least 2) and not being destroyed (destroyingBit clear): one test.
    static_assert(PtrInterface::destroyingBit == 0x40000000 && (PtrInterface::countMask >> 30) == 1);
    if (observer->references() - 2u >= PtrInterface::destroyingBit - 2u) return;
    if (observer->notifierRaw() != notifier) return;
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

// The common pass: the list's snapshot cache is current and counts are
// plain. The pass holds the cache and a reference to every member before
// the first call and lets them go after the last, as SnapshotIterator does,
// without its set-up: nothing here can throw past the calls.
template <class Observer, class Counter, class Callback>
inline void cachedPass([[maybe_unused]] ListRaw<Observer, Counter> const& list, SnapshotCache<Observer>& cache,
                       PtrInterface const* notifier, AttributeId id, Callback& callback) {
#ifndef NDEBUG
    // Every change of the list marks its cache stale: a current cache is the list.
    assert(cache.size() == list.count() && "a snapshot cache missed a change of its list");
    Observer* const* cached = cache.members();
    for (Observer* o = list.head(); o; o = o->kivListNext_)
        assert(*cached++ == o && "a snapshot cache missed a change of its list");
#endif
    cache.hold();
    Observer* const* const first = cache.members();
    Observer* const* const last = first + cache.size();
    for (Observer* const* m = first; m != last; ++m) (*m)->newRef(false);
    for (Observer* const* m = first; m != last; ++m) observerCalled(*m, notifier, id, callback);
    for (Observer* const* m = first; m != last; ++m) (*m)->deleteRefPlain();
    cache.release();
}

// A pass over a list of one with plain counts: held for its call, no
// snapshot needed.
template <class Observer, class Callback>
[[gnu::always_inline]] inline void singlePass(Observer* observer, PtrInterface const* notifier, AttributeId id,
                                              Callback& callback) {
    observer->newRef(false);
    observerCalled(observer, notifier, id, callback);
    observer->deleteRefPlain();
}

// Every other pass: a stale or missing cache, or atomic counts. Out of line,
// so that the common pass above keeps a small frame in every notifier.
template <class Observer, class Counter, class Callback>
[[gnu::noinline]] void snapshotPass(ListRaw<Observer, Counter> const& list, PtrInterface const* notifier,
                                    AttributeId id, Callback& callback) {
    SnapshotIterator<Observer> snapshot(list);
    for (Observer* observer : snapshot) observerCalled(observer, notifier, id, callback);
}

} // namespace notifierDetail

template <class Observer, class Counter, class Callback>
void deliverNotification(ListRaw<Observer, Counter> const& list, AttributeId id, Callback&& callback) {
    if (list.empty()) return;
    // Every member of a notifier's list is bound to that notifier.
    PtrInterface const* notifier = list.head()->notifierRaw();
    if (!VFPtrInterface::enableThreadSafePointers) [[likely]] {
        if (list.count() == 1) {
            notifierDetail::singlePass(list.head(), notifier, id, callback);
            return;
        }
        SnapshotCache<Observer>* const cache = list.kivSnapshotCache();
        if (cache && cache->current()) [[likely]] {
            notifierDetail::cachedPass(list, *cache, notifier, id, callback);
            return;
        }
    }
    notifierDetail::snapshotPass(list, notifier, id, callback);
}

namespace notifierDetail {

// announce's two passes, each out of line so that the announcing operation
// itself saves no registers and tail-calls the one it needs.
//
// Over one observer with plain counts: the notifier and the observer each
// counted up around the call.
template <class Self, class Observer, class Callback>
[[gnu::noinline]] void announcedToOne(Self* self, Observer* observer, AttributeId id, Callback& callback) {
    CountedThis<Self> guard(self, false);
    singlePass(observer, self, id, callback);
}

// Over a longer list, or with atomic counts.
template <class Self, class Observer, class Counter, class Callback>
[[gnu::noinline]] void announcedToMany(Self* self, ListRaw<Observer, Counter> const& list, AttributeId id,
                                       Callback& callback) {
    PtrInterface const* const notifier = self;
    if (!VFPtrInterface::enableThreadSafePointers) [[likely]] {
        SnapshotCache<Observer>* const cache = list.kivSnapshotCache();
        if (cache && cache->current()) [[likely]] {
            CountedThis<Self> guard(self, false);
            cachedPass(list, *cache, notifier, id, callback);
            return;
        }
    }
    auto guard = countedThis(self);
    snapshotPass(list, notifier, id, callback);
}

} // namespace notifierDetail

// An announcing operation's delivery: deliverNotification with the notifier
// `self` kept alive for the pass, as Kiv::countedThis(self) would keep it
// (an observer may drop its last holder). With nobody to tell, nothing is
// counted.
//
//   void Config::modeIs(int m) {
//       if (m == mode_) return;
//       mode_ = m;
//       Kiv::announce(this, notifiees_, modeAttrId, [](NotifieeConst& n) { n.onMode(); });
//   }
template <class Self, class Observer, class Counter, class Callback>
[[gnu::always_inline]] inline void announce(Self* self, ListRaw<Observer, Counter> const& list, AttributeId id,
                                            Callback&& callback) {
    Observer* const head = list.head();
    if (!head) return;
    // Every member of a notifier's list is bound to that notifier.
    assert(head->notifierRaw() == static_cast<PtrInterface const*>(self));
    if (list.count() == 1 && !VFPtrInterface::enableThreadSafePointers) [[likely]]
        notifierDetail::announcedToOne(self, head, id, callback);
    else
        notifierDetail::announcedToMany(self, list, id, callback);
}

// The list handling of an observer class Observer of notifier type Observed.
// Observed provides `ListRaw<Observer>& kivNotifieeList() const` (of any
// counter width); Observer
// derives from PtrInterface::NotifieeConst and has a public
// `Observer* kivListNext_` (null while on no list).
template <class Observed, class Observer>
class NotifierBinding {
public:
    // Binds to n, converted to Observed by a dynamic type test (an object of
    // another type counts as null; Kiv::castMemo answers again for the type
    // last bound without the search), and moves a registered observer from the
    // old notifier's list to the new one's. The old notifier stays counted
    // until the move is done, so its list outlives the unlinking.
    static void notifierIs(Observer& o, Ptr<PtrInterface const> const& n) {
        // Bound to it already (or to none, and none given): nothing to test.
        if (n.ptr() == o.notifierRaw()) return;
        Observed const* next = castMemo<Observed const, NotifierBinding>(n.ptr());
        Observed const* old = notifierOf(o);
        if (next == old) return;
        Ptr<Observed const> keepOld(old);
        o.PtrInterface::NotifieeConst::notifierIs(Ptr<PtrInterface const>(next));
        if (!o.isRegisteredNotifiee()) return;
        if (old) old->kivNotifieeList().remove(&o);
        if (next) link(*next, o);
    }

    // Puts the observer on its notifier's list or takes it off; the notifier
    // is unchanged. Registering twice links once.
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
        if (Observed const* n = notifierOf(o)) n->kivNotifieeList().remove(&o);
        assert(o.kivListNext_ == nullptr && "a destroyed observer is still linked");
    }

    // Called by the notifier's destructor: unlink every observer and make it
    // forget its notifier (observers are not destroyed; they hold no count
    // on a notifier that is being destroyed, or it would not be).
    template <class Counter>
    static void notifierGone(ListRaw<Observer, Counter>& list) {
        list.clear([](Observer* o) { o->notifierGoneIs(); });
    }

    static Observed const* notifierOf(Observer const& o) {
        return static_cast<Observed const*>(o.notifierRaw());
    }

private:
    // State adapters (attribute log) at the head, the rest at the tail.
    static void link(Observed const& n, Observer& o) {
        auto& list = n.kivNotifieeList();
        PtrInterface::NotifieeConst const* reactor = o.kivRawReactor();
        if (reactor && reactor->isStreamAdapter())
            list.pushFront(&o);
        else
            list.pushBack(&o);
    }
};

} // namespace Kiv
