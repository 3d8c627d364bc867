// What a program may share between threads with thread-safe pointers on
// (README, "Threads"), and nothing more: counted references taken and
// dropped everywhere, and const readers (windows' implementations, names,
// reference texts and lookups by id) on objects no thread is changing. Run
// under the tsan preset, a race here is a report.
#include <Fru/Ham.h>
#include <Fru/MemoryHamImpl.h>

#include <Kiv/PtrInterface.h>
#include <Kiv/TextForms.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

class ThreadContractTest : public testing::Test {
protected:
    void SetUp() override { Kiv::VFPtrInterface::enableThreadSafePointers = true; }
    void TearDown() override { Kiv::VFPtrInterface::enableThreadSafePointers = false; }
};

TEST_F(ThreadContractTest, ConstReadersShareWindowsAndReferenceTexts) {
    constexpr int threads = 8;
    constexpr int windows = 16;
    constexpr int rounds = 200;
    Kiv::Ptr<Fru::Ham> chip(new Fru::Ham("sb820", Fru::memoryHam, nullptr, 0, 0x200, ""));
    chip->hamImplIs(Kiv::Ptr<Fru::HamImpl>(new Fru::MemoryHamImpl("sb820", 0x200)));
    // Windows on the chip and windows on those, none resolved yet: the
    // threads make and cache the views together.
    std::vector<Kiv::Ptr<Fru::Ham>> pins;
    for (int i = 0; i < windows; ++i) {
        Kiv::Ptr<Fru::Ham> pin(new Fru::Ham("pin" + std::to_string(i), Fru::memoryHam, chip,
                                            static_cast<std::uint32_t>(0x100 + 2 * i), 2, ""));
        pins.push_back(pin);
        pins.push_back(Kiv::Ptr<Fru::Ham>(new Fru::Ham("bit" + std::to_string(i), Fru::memoryHam, pin, 1, 1, "")));
    }

    std::atomic<bool> go{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < threads; ++t)
        readers.emplace_back([&, t] {
            while (!go.load()) std::this_thread::yield();
            for (int r = 0; r < rounds; ++r) {
                for (std::size_t i = 0; i < pins.size(); ++i) {
                    Kiv::Ptr<Fru::Ham> const window = pins[(i + t) % pins.size()];   // a counted copy
                    Kiv::Ptr<Fru::HamImpl> impl = window->hamImpl();
                    if (!impl || impl->name() != window->name() || window->hamImplRaw() != impl.ptr()) ++wrong;
                    if (window->base()->hamImpl() == nullptr) ++wrong;
                    // A reference's text, and the object it names read back.
                    Kiv::String8 const text = Kiv::valueToStrep(window);
                    if (text.view().find(window->fullName().view()) == std::string_view::npos) ++wrong;
                    if (Kiv::PtrInterface::kivObjectOfId(window->kivObjectId()) != window) ++wrong;
                    if (Kiv::PtrInterface::kivObjectOfId(impl->kivObjectId()) != impl) ++wrong;
                }
            }
        });
    go = true;
    for (auto& r : readers) r.join();
    EXPECT_EQ(wrong.load(), 0);
    // Every copy was dropped again: a pin is held by the list and its bit.
    for (auto const& w : pins) EXPECT_EQ(w->references(), w->base() == chip ? 2u : 1u) << w->name().str();
}

// Lookups by id race with the last release of the object on another thread:
// a lookup either finds the object held or answers null, never a dying one.
TEST_F(ThreadContractTest, LookupsByIdMeetTheLastReleaseSafely) {
    constexpr int objects = 2000;
    std::vector<Kiv::ObjectId> ids;
    std::vector<Kiv::Ptr<Fru::Ham>> held;
    for (int i = 0; i < objects; ++i) {
        held.push_back(Kiv::Ptr<Fru::Ham>(new Fru::Ham("w" + std::to_string(i), Fru::memoryHam, nullptr, 0, 1, "")));
        ids.push_back(held.back()->kivObjectId());
    }
    std::atomic<bool> done{false};
    std::thread looker([&] {
        while (!done.load())
            for (Kiv::ObjectId id : ids) {
                Kiv::Ptr<Kiv::PtrInterface> found = Kiv::PtrInterface::kivObjectOfId(id);
                if (found) {
                    EXPECT_FALSE(found->kivIsDestroying());
                }
            }
    });
    for (auto& h : held) h = nullptr;   // each one's last reference, here
    done = true;
    looker.join();
    for (Kiv::ObjectId id : ids) EXPECT_FALSE(Kiv::PtrInterface::kivObjectOfId(id));
}

} // namespace
