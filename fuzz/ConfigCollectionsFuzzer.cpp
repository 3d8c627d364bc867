// Drives the observer lists of two configurations and the gpo collection of
// one of them with operations decoded from the input, against a model made
// of standard containers, and checks after every step:
//   - every callback, in order, with the observer, its notifier and the key,
//     including those of nested passes (an observer may, once, change the
//     lists, the collection or its own lot from inside a callback), failure
//     reports and the moment each dropped observer is destroyed;
//   - each list's members in the model's order (state adapters first);
//   - the collection's members and arguments; one walk visits every member
//     once, and members keep their relative order from step to step;
//   - iterators: a walk never visits a key twice, ends only after every
//     member present throughout it, keeps its member alive once deleted;
//     deleting through an iterator whose member has gone deletes nothing;
//   - reference counts: each configuration is held by this target, its
//     strong observers and its mutable iterators, each member by the
//     collection and the iterators on it, each observer by its slot only;
//   - at the end, once everything is dropped, no observer, member or
//     configuration is left alive and the windows are back to their count.
// A failed check aborts the run; the only exception an operation may raise
// is the documented one (Kiv::NameInUseException from gpoIs).
//
// Input: a sequence of operations, one byte for the kind and a few bytes of
// arguments each; missing bytes read as 0.
#include <HwSb820>

#include <Kiv/Exception.h>
#include <Kiv/KivNboAttrLogSa.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace Hardware::Sb820;

// A failed check names itself before the run stops.
[[noreturn]] void failed(char const* what, int line) {
    std::fprintf(stderr, "check failed at line %d: %s\n", line, what);
    std::abort();
}
#define check(ok) ((ok) ? void() : failed(#ok, __LINE__))

constexpr int configs = 2;      // "A" holds the gpo collection; "B" only announces
constexpr int slots = 6;        // observers
constexpr int iterators = 3;    // mutable gpo iterators
constexpr int none = -1;

enum class Reaction : std::uint8_t {
    nothing, unregister, reregister, bind, drop, deleteGpo, createGpo, fail, toggleMode, count
};

struct Plan {
    Reaction kind = Reaction::nothing;
    int target = 0;   // an observer slot
    int arg = 0;      // a notifier (none, 0, 1), a name or a configuration
};

std::string gpoName(int n) { return "g" + std::to_string(n); }

struct GpoArgs {
    Direction direction;
    int ham;   // none or an index of windows()
    unsigned offset;
    Polarity polarity;
};
// What an observer creates from a callback.
GpoArgs const nestedArgs{input, none, 0, activeLo};

// Two windows shared by every run; each run leaves their counts as it found them.
std::array<Kiv::Ptr<Fru::Ham>, 2> const& windows() {
    static std::array<Kiv::Ptr<Fru::Ham>, 2> const w{
        Kiv::Ptr<Fru::Ham>(new Fru::Ham("w0", Fru::memoryHam, nullptr, 0, 0x200, "")),
        Kiv::Ptr<Fru::Ham>(new Fru::Ham("w1", Fru::memoryHam, nullptr, 0, 0x200, ""))};
    return w;
}
Kiv::Ptr<Fru::Ham> windowOf(int ham) { return ham == none ? nullptr : windows()[static_cast<std::size_t>(ham)]; }

// ---- the system under test

struct Probe;

struct World {
    std::array<Kiv::Ptr<Sb820Config>, configs> config;
    std::array<Kiv::Ptr<Probe>, slots> slot;
    std::array<Sb820Config::GpoIterator, iterators> iter;
    std::array<bool, iterators> iterLive{};
    std::vector<std::string> log;
    int probesAlive = 0;
    bool inDelAll = false;   // observers create no member while a DelAll walks
};
World* world = nullptr;

int configIndex(Kiv::PtrInterface const* p) {
    for (int c = 0; c < configs; ++c)
        if (world->config[static_cast<std::size_t>(c)].ptr() == p) return c;
    return p ? -2 : none;
}

void act(Plan const& plan);

struct Probe : Sb820Config::NotifieeConst {
    Probe(int id, bool adapter) : id(id) {
        ++world->probesAlive;
        if (adapter) adapter_ = Kiv::Ptr<Kiv::Entity::KivNboAttrLogSa>(new Kiv::Entity::KivNboAttrLogSa);
    }
    ~Probe() override {
        --world->probesAlive;
        world->log.push_back(std::to_string(id) + ":gone");
    }
    Kiv::PtrInterface::NotifieeConst* kivRawReactor() const override {
        return adapter_ ? static_cast<Kiv::PtrInterface::NotifieeConst*>(adapter_.ptr())
                        : Sb820Config::NotifieeConst::kivRawReactor();
    }

    void note(std::string const& what) {
        world->log.push_back(std::to_string(id) + "@" + std::to_string(configIndex(notifierRaw())) + ":" + what);
        if (plan.kind == Reaction::nothing) return;
        Plan p = plan;
        plan = Plan{};   // once
        act(p);
    }
    void onGpo(Kiv::Name const& name) override { note("gpo " + name.str()); }
    void onGpo() override { note("gpo()"); }
    void onGpokivImmediate() override { note("gpoImmediate"); }
    void onOpMode() override { note("opMode"); }
    void onNotificationException(Kiv::AttributeId id) override {
        world->log.push_back(std::to_string(this->id) + ":exception " + std::to_string(id));
    }

    int id;
    Plan plan;

private:
    Kiv::Ptr<Kiv::Entity::KivNboAttrLogSa> adapter_;
};

Kiv::Ptr<Kiv::PtrInterface const> notifierOf(int n) {
    return n == none ? nullptr : Kiv::Ptr<Kiv::PtrInterface const>(world->config[static_cast<std::size_t>(n)]);
}

OperationalMode toggled(OperationalMode m) { return m == normalMode ? diagsMode : normalMode; }

// What an observer does from inside a callback.
void act(Plan const& plan) {
    Probe* target = world->slot[static_cast<std::size_t>(plan.target)].ptr();
    switch (plan.kind) {
    case Reaction::unregister: if (target) target->isRegisteredNotifieeIs(false); break;
    case Reaction::reregister:
        if (target) {
            target->isRegisteredNotifieeIs(false);
            target->isRegisteredNotifieeIs(true);
        }
        break;
    case Reaction::bind: if (target) target->notifierIs(notifierOf(plan.arg)); break;
    case Reaction::drop: world->slot[static_cast<std::size_t>(plan.target)] = nullptr; break;
    case Reaction::deleteGpo: world->config[0]->gpoDel(gpoName(plan.arg)); break;
    case Reaction::createGpo:
        if (!world->inDelAll)
            world->config[0]->gpoIs(gpoName(plan.arg), nestedArgs.direction, nullptr, nestedArgs.offset,
                                    nestedArgs.polarity);
        break;
    case Reaction::fail: throw 7;   // not even a Kiv exception: it must stay inside the pass
    case Reaction::toggleMode: {
        Sb820Config& c = *world->config[static_cast<std::size_t>(plan.arg)];
        c.opModeIs(toggled(c.opMode()));
        break;
    }
    default: break;
    }
}

// ---- the model

struct ObserverModel {
    bool held = false;
    bool alive = false;
    int notifier = none;
    bool registered = false;
    bool weak = false;
    bool adapter = false;
    int snapshots = 0;   // model passes that hold it
    Plan plan;
};

struct IterModel {
    bool live = false;
    bool atEnd = true;
    std::string key;
    Sb820Gpo const* member = nullptr;
    std::set<std::string> visited;
    std::set<std::string> throughout;   // present since the walk began
};

struct Model {
    std::array<std::vector<int>, configs> list;
    std::array<ObserverModel, slots> obs;
    std::array<OperationalMode, configs> mode{normalMode, normalMode};
    std::map<std::string, GpoArgs> gpos;
    std::map<std::string, Sb820Gpo const*> gpoObject;   // learnt when made
    std::set<std::string> fresh;                         // made during this step
    std::array<IterModel, iterators> iter;
    std::vector<std::string> log;
    std::vector<std::string> order;   // the collection's order, as last walked
    bool inDelAll = false;
};
Model* model = nullptr;

void unlink(int id) {
    ObserverModel& o = model->obs[static_cast<std::size_t>(id)];
    if (o.notifier == none) return;
    auto& l = model->list[static_cast<std::size_t>(o.notifier)];
    l.erase(std::remove(l.begin(), l.end(), id), l.end());
}
void link(int id) {
    ObserverModel& o = model->obs[static_cast<std::size_t>(id)];
    auto& l = model->list[static_cast<std::size_t>(o.notifier)];
    if (o.adapter)
        l.insert(l.begin(), id);
    else
        l.push_back(id);
}
void destroyIfUnheld(int id) {
    ObserverModel& o = model->obs[static_cast<std::size_t>(id)];
    if (!o.alive || o.held || o.snapshots > 0) return;
    unlink(id);
    o = ObserverModel{};
    model->log.push_back(std::to_string(id) + ":gone");
}

void modelAct(Plan const& plan);

void modelDeliver(int c, Kiv::AttributeId attr, std::string const& what) {
    std::vector<int> const snapshot = model->list[static_cast<std::size_t>(c)];
    for (int id : snapshot) ++model->obs[static_cast<std::size_t>(id)].snapshots;
    for (int id : snapshot) {
        ObserverModel& o = model->obs[static_cast<std::size_t>(id)];
        // Called when someone besides this pass holds it, and still bound here.
        if ((o.held ? 1 : 0) + o.snapshots < 2 || o.notifier != c) continue;
        model->log.push_back(std::to_string(id) + "@" + std::to_string(c) + ":" + what);
        Plan p = o.plan;
        o.plan = Plan{};
        if (p.kind == Reaction::fail) {
            model->log.push_back(std::to_string(id) + ":exception " + std::to_string(attr));
            continue;
        }
        try {
            modelAct(p);
        } catch (int) {
            model->log.push_back(std::to_string(id) + ":exception " + std::to_string(attr));
        }
    }
    for (int id : snapshot) {
        --model->obs[static_cast<std::size_t>(id)].snapshots;
        destroyIfUnheld(id);
    }
}

void modelRemoveGpo(std::string const& key) {
    model->gpos.erase(key);
    model->gpoObject.erase(key);
    model->fresh.erase(key);
    for (IterModel& i : model->iter) i.throughout.erase(key);
    modelDeliver(0, Sb820Config::AttrId::gpo, "gpo " + key);
}

// Returns false when gpoIs must refuse (the exception is the caller's).
bool modelGpoIs(std::string const& key, GpoArgs const& args, char const** differing) {
    auto found = model->gpos.find(key);
    if (found != model->gpos.end()) {
        GpoArgs const& had = found->second;
        *differing = had.direction != args.direction ? "_direction "
                     : had.ham != args.ham           ? "_ham "
                     : had.offset != args.offset     ? "_offset "
                     : had.polarity != args.polarity ? "_polarity "
                                                     : nullptr;
        return *differing == nullptr;
    }
    model->gpos[key] = args;
    model->gpoObject[key] = nullptr;   // learnt from the collection when the step ends
    model->fresh.insert(key);
    modelDeliver(0, Sb820Config::AttrId::gpo, "gpo " + key);
    return true;
}

void modelAct(Plan const& plan) {
    ObserverModel& t = model->obs[static_cast<std::size_t>(plan.target)];
    switch (plan.kind) {
    case Reaction::unregister:
        if (t.held && t.registered) {
            t.registered = false;
            unlink(plan.target);
        }
        break;
    case Reaction::reregister:
        if (t.held) {
            if (t.registered) unlink(plan.target);
            t.registered = true;
            if (t.notifier != none) link(plan.target);
        }
        break;
    case Reaction::bind:
        if (t.held && t.notifier != plan.arg) {
            if (t.registered) unlink(plan.target);
            t.notifier = plan.arg;
            if (t.registered && t.notifier != none) link(plan.target);
        }
        break;
    case Reaction::drop:
        if (t.held) {
            t.held = false;
            destroyIfUnheld(plan.target);
        }
        break;
    case Reaction::deleteGpo:
        if (model->gpos.count(gpoName(plan.arg))) modelRemoveGpo(gpoName(plan.arg));
        break;
    case Reaction::createGpo:
        if (!model->inDelAll) {
            char const* differing = nullptr;
            if (!modelGpoIs(gpoName(plan.arg), nestedArgs, &differing)) {
                // Refused inside a callback: reported to the observer by the pass
                // that called it; modelDeliver adds that entry.
                throw 0;
            }
        }
        break;
    case Reaction::toggleMode: {
        model->mode[static_cast<std::size_t>(plan.arg)] = toggled(model->mode[static_cast<std::size_t>(plan.arg)]);
        modelDeliver(plan.arg, Sb820Config::AttrId::opMode, "opMode");
        break;
    }
    default: break;
    }
}

// ---- checks

void checkLists() {
    for (int c = 0; c < configs; ++c) {
        std::vector<int> real;
        auto const& list = world->config[static_cast<std::size_t>(c)]->kivNotifieeList();
        for (Sb820Config::NotifieeConst* n = list.head(); n; n = n->kivListNext_) {
            auto* p = dynamic_cast<Probe*>(n);
            check(p != nullptr);
            real.push_back(p->id);
        }
        check(real == model->list[static_cast<std::size_t>(c)]);
        check(list.count() == real.size());
        check(real.empty() ? list.tail() == nullptr : dynamic_cast<Probe*>(list.tail())->id == real.back());
    }
    int held = 0;
    std::array<std::uint32_t, configs> strong{};
    for (int s = 0; s < slots; ++s) {
        ObserverModel const& o = model->obs[static_cast<std::size_t>(s)];
        Probe const* p = world->slot[static_cast<std::size_t>(s)].ptr();
        check(o.held == (p != nullptr));
        if (!p) continue;
        ++held;
        check(p->id == s);
        check(configIndex(p->notifierRaw()) == o.notifier);
        check(p->isRegisteredNotifiee() == o.registered);
        check(p->isWeakReference() == o.weak);
        check(p->references() == 1);
        if (o.notifier != none && !o.weak) ++strong[static_cast<std::size_t>(o.notifier)];
    }
    check(world->probesAlive == held);
    std::uint32_t iters = 0;
    for (int i = 0; i < iterators; ++i)
        if (world->iterLive[static_cast<std::size_t>(i)]) ++iters;
    check(world->config[0]->references() == 1 + strong[0] + iters);
    check(world->config[1]->references() == 1 + strong[1]);
    for (int c = 0; c < configs; ++c) check(world->config[static_cast<std::size_t>(c)]->opMode() == model->mode[static_cast<std::size_t>(c)]);
}

std::uint32_t iteratorsOn(Sb820Gpo const* g) {
    std::uint32_t n = 0;
    for (int i = 0; i < iterators; ++i)
        if (world->iterLive[static_cast<std::size_t>(i)] && world->iter[static_cast<std::size_t>(i)].ptr() == g) ++n;
    return n;
}

void checkCollection() {
    Sb820Config& a = *world->config[0];
    check(a.gpos() == model->gpos.size());
    // A member made during the step is whatever the collection holds under
    // its key; every other member is the object it was.
    for (std::string const& key : model->fresh) model->gpoObject[key] = a.gpo(key).ptr();
    model->fresh.clear();
    for (auto const& [key, args] : model->gpos) {
        Kiv::Ptr<Sb820Gpo> g = a.gpo(key);
        check(g && g.ptr() == model->gpoObject[key]);
        check(g->direction() == args.direction && g->offset() == args.offset && g->polarity() == args.polarity);
        check(g->ham() == windowOf(args.ham));
        check(g->parentRaw() == &a);
        Sb820Gpo const* raw = g.ptr();
        g = nullptr;
        check(raw->references() == 1 + iteratorsOn(raw));
    }
    std::vector<std::string> walk;
    std::set<std::string> seen;
    for (auto i = a.gpoIterConst(); i.ptr(); ++i) {
        std::string key = i->fwkKey().str();
        check(model->gpos.count(key) == 1);
        check(seen.insert(key).second);
        walk.push_back(key);
    }
    check(walk.size() == model->gpos.size());
    // Members present both now and at the last walk keep their order.
    std::vector<std::string> kept;
    for (std::string const& k : model->order)
        if (seen.count(k)) kept.push_back(k);
    std::vector<std::string> now;
    for (std::string const& k : walk)
        if (std::find(model->order.begin(), model->order.end(), k) != model->order.end()) now.push_back(k);
    check(kept == now);
    model->order = walk;
    for (int i = 0; i < iterators; ++i) {
        IterModel const& m = model->iter[static_cast<std::size_t>(i)];
        check(m.live == world->iterLive[static_cast<std::size_t>(i)]);
        if (!m.live) continue;
        Sb820Gpo const* cur = world->iter[static_cast<std::size_t>(i)].ptr();
        check(m.atEnd ? cur == nullptr : cur == m.member);
        if (cur && !model->gpos.count(cur->fwkKey().str())) {
            check(cur->references() == iteratorsOn(cur));   // kept alive by the iterators only
            check(cur->parentRaw() == nullptr);
        }
    }
}

void checkStep() {
    check(world->log == model->log);
    world->log.clear();
    model->log.clear();
    checkLists();
    checkCollection();
}

// ---- decoding

struct Bytes {
    std::uint8_t const* p;
    std::uint8_t const* end;
    bool more() const { return p < end; }
    unsigned next() { return p < end ? *p++ : 0u; }
    int pick(int n) { return static_cast<int>(next() % static_cast<unsigned>(n)); }
};

int notifierArg(Bytes& in) { return in.pick(configs + 1) - 1; }

void iteratorLanded(int i) {
    IterModel& m = model->iter[static_cast<std::size_t>(i)];
    Sb820Gpo const* cur = world->iter[static_cast<std::size_t>(i)].ptr();
    m.atEnd = cur == nullptr;
    m.member = cur;
    if (!cur) {
        // The walk is over: every member present throughout it was visited.
        for (std::string const& k : m.throughout) check(m.visited.count(k) == 1);
        return;
    }
    m.key = cur->fwkKey().str();
    check(model->gpos.count(m.key) == 1 && model->gpoObject[m.key] == cur);
    check(m.visited.insert(m.key).second);
}

void step(Bytes& in) {
    switch (in.next() % 15) {
    case 0: {   // a new observer in a slot: optionally an adapter, weak, registered, bound
        int s = in.pick(slots);
        unsigned flags = in.next();
        int n = notifierArg(in);
        world->slot[static_cast<std::size_t>(s)] = nullptr;
        modelAct(Plan{Reaction::drop, s, 0});
        Kiv::Ptr<Probe> p(new Probe(s, flags & 1));
        if (flags & 2) p->isWeakReferenceIs(true);
        bool registerFirst = flags & 4;
        if (registerFirst && (flags & 8)) p->isRegisteredNotifieeIs(true);
        p->notifierIs(notifierOf(n));
        if (!registerFirst && (flags & 8)) p->isRegisteredNotifieeIs(true);
        world->slot[static_cast<std::size_t>(s)] = p;
        ObserverModel& o = model->obs[static_cast<std::size_t>(s)];
        o = ObserverModel{};
        o.held = o.alive = true;
        o.adapter = flags & 1;
        o.weak = flags & 2;
        o.notifier = n;
        o.registered = flags & 8;
        if (o.registered && n != none) link(s);
        break;
    }
    case 1: {
        int s = in.pick(slots);
        world->slot[static_cast<std::size_t>(s)] = nullptr;
        modelAct(Plan{Reaction::drop, s, 0});
        break;
    }
    case 2: {
        int s = in.pick(slots);
        int n = notifierArg(in);
        if (Probe* p = world->slot[static_cast<std::size_t>(s)].ptr()) p->notifierIs(notifierOf(n));
        modelAct(Plan{Reaction::bind, s, n});
        break;
    }
    case 3: {
        int s = in.pick(slots);
        bool on = in.next() & 1;
        if (Probe* p = world->slot[static_cast<std::size_t>(s)].ptr()) p->isRegisteredNotifieeIs(on);
        ObserverModel& o = model->obs[static_cast<std::size_t>(s)];
        if (o.held && o.registered != on) {
            o.registered = on;
            if (o.notifier != none) {
                if (on)
                    link(s);
                else
                    unlink(s);
            }
        }
        break;
    }
    case 4: {
        int s = in.pick(slots);
        bool weak = in.next() & 1;
        if (Probe* p = world->slot[static_cast<std::size_t>(s)].ptr()) p->isWeakReferenceIs(weak);
        if (model->obs[static_cast<std::size_t>(s)].held) model->obs[static_cast<std::size_t>(s)].weak = weak;
        break;
    }
    case 5: {   // what an observer does, once, in its next callback
        int s = in.pick(slots);
        Plan plan{static_cast<Reaction>(in.pick(static_cast<int>(Reaction::count))), in.pick(slots), 0};
        plan.arg = plan.kind == Reaction::bind ? notifierArg(in) : plan.kind == Reaction::toggleMode ? in.pick(configs) : in.pick(12);
        if (Probe* p = world->slot[static_cast<std::size_t>(s)].ptr()) p->plan = plan;
        if (model->obs[static_cast<std::size_t>(s)].held) model->obs[static_cast<std::size_t>(s)].plan = plan;
        break;
    }
    case 6: {
        std::string key = gpoName(in.pick(12));
        unsigned a = in.next();
        GpoArgs args{(a & 1) ? output : input, static_cast<int>((a >> 1) % 3) - 1, (a >> 3) & 3,
                     (a & 0x20) ? activeHi : activeLo};
        char const* differing = nullptr;
        Kiv::Ptr<Sb820Gpo> got;
        bool refused = false;
        try {
            got = world->config[0]->gpoIs(key, args.direction, windowOf(args.ham), args.offset, args.polarity);
        } catch (Kiv::NameInUseException const& e) {
            refused = true;
            check(e.message().str().find(" attribute ") != std::string::npos);
            differing = nullptr;
            bool accepted = modelGpoIs(key, args, &differing);
            check(!accepted && e.message().str().find(differing) != std::string::npos);
        }
        if (!refused) {
            check(got && got->fwkKey() == Kiv::Name(key));
            bool existed = model->gpos.count(key) == 1;
            Sb820Gpo const* before = existed ? model->gpoObject[key] : nullptr;
            check(modelGpoIs(key, args, &differing));
            if (existed) check(got.ptr() == before);
        }
        break;
    }
    case 7: {
        std::string key = gpoName(in.pick(12));
        Sb820Gpo const* expected = model->gpos.count(key) ? model->gpoObject[key] : nullptr;
        Kiv::Ptr<Sb820Gpo> gone = world->config[0]->gpoDel(key);
        check(gone.ptr() == expected);
        if (gone) check(gone->parentRaw() == nullptr);
        if (expected) modelRemoveGpo(key);
        break;
    }
    case 8: {
        std::vector<std::string> const order = model->order;   // walked by the last check
        world->inDelAll = model->inDelAll = true;
        world->config[0]->gpoDelAll();
        for (std::string const& k : order)
            if (model->gpos.count(k)) modelRemoveGpo(k);
        world->inDelAll = model->inDelAll = false;
        check(world->config[0]->gpos() == 0 && model->gpos.empty());
        break;
    }
    case 9: {   // announced whether or not the key is present
        std::string key = gpoName(in.pick(12));
        world->config[0]->gpoNotify(key);
        modelDeliver(0, Sb820Config::AttrId::gpo, "gpo " + key);
        break;
    }
    case 10: {
        int i = in.pick(iterators);
        world->iter[static_cast<std::size_t>(i)] = world->config[0]->gpoIter();
        world->iterLive[static_cast<std::size_t>(i)] = true;
        IterModel& m = model->iter[static_cast<std::size_t>(i)];
        m = IterModel{};
        m.live = true;
        for (auto const& kv : model->gpos) m.throughout.insert(kv.first);
        iteratorLanded(i);
        break;
    }
    case 11: {
        int i = in.pick(iterators);
        if (!world->iterLive[static_cast<std::size_t>(i)]) break;
        ++world->iter[static_cast<std::size_t>(i)];
        iteratorLanded(i);
        break;
    }
    case 12: {   // delete through an iterator: only its own member, while that is a member
        int i = in.pick(iterators);
        if (!world->iterLive[static_cast<std::size_t>(i)]) break;
        IterModel const m = model->iter[static_cast<std::size_t>(i)];
        bool member = !m.atEnd && model->gpos.count(m.key) && model->gpoObject[m.key] == m.member;
        Kiv::Ptr<Sb820Gpo> gone = world->config[0]->gpoDel(world->iter[static_cast<std::size_t>(i)]);
        check(gone.ptr() == (member ? m.member : nullptr));
        check(world->iter[static_cast<std::size_t>(i)].ptr() == (m.atEnd ? nullptr : m.member));
        if (member) modelRemoveGpo(m.key);
        break;
    }
    case 13: {
        int i = in.pick(iterators);
        world->iter[static_cast<std::size_t>(i)] = Sb820Config::GpoIterator();
        world->iterLive[static_cast<std::size_t>(i)] = false;
        model->iter[static_cast<std::size_t>(i)] = IterModel{};
        break;
    }
    default: {
        int c = in.pick(configs);
        Sb820Config& cfg = *world->config[static_cast<std::size_t>(c)];
        cfg.opModeIs(toggled(cfg.opMode()));
        modelAct(Plan{Reaction::toggleMode, 0, c});
        break;
    }
    }
    checkStep();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    std::array<std::uint32_t, 2> windowCounts{windows()[0]->references(), windows()[1]->references()};
    std::vector<Kiv::ObjectId> made;   // every configuration and member, to see them go
    {
        World w;
        Model m;
        world = &w;
        model = &m;
        w.config[0] = sb820ConfigFactory("A");
        w.config[1] = sb820ConfigFactory("B");
        made.push_back(w.config[0]->kivObjectId());
        made.push_back(w.config[1]->kivObjectId());

        Bytes in{data, data + size};
        for (int steps = 0; in.more() && steps < 200; ++steps) {
            step(in);
            for (auto i = w.config[0]->gpoIterConst(); i.ptr(); ++i) made.push_back(i->kivObjectId());
        }

        // Drop everything: iterators, observers (each announces its end), configurations.
        for (int i = 0; i < iterators; ++i) {
            w.iter[static_cast<std::size_t>(i)] = Sb820Config::GpoIterator();
            w.iterLive[static_cast<std::size_t>(i)] = false;
            m.iter[static_cast<std::size_t>(i)] = IterModel{};
        }
        for (int s = 0; s < slots; ++s) {
            w.slot[static_cast<std::size_t>(s)] = nullptr;
            modelAct(Plan{Reaction::drop, s, 0});
        }
        checkStep();
        check(w.probesAlive == 0);
        w.config = {};
        world = nullptr;
        model = nullptr;
    }
    for (Kiv::ObjectId id : made) check(!Kiv::PtrInterface::kivObjectOfId(id));
    check(windows()[0]->references() == windowCounts[0] && windows()[1]->references() == windowCounts[1]);
    return 0;
}
