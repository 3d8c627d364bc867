// The loop behind Kiv::Activity, for the platform's own transports. Not
// installed: it names Asio, which stays inside the platform's sources.
#pragma once

#include <Kiv/Activity.h>

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/signal_set.hpp>

#include <functional>
#include <optional>
#include <unordered_map>

namespace Kiv {

class Activity::Impl {
public:
    // One thread runs the loop (post() may come from any): the hint lets
    // completions made on that thread queue without waking the loop.
    asio::io_context io{1};
    asio::executor_work_guard<asio::io_context::executor_type> work{io.get_executor()};
    // Transports and timers close here when the activity goes.
    std::unordered_map<void const*, std::function<void()>> closers;
    // The signals handled on the loop, made on first use; declared after the
    // loop so that it goes first.
    std::optional<asio::signal_set> signals;
    std::unordered_map<int, std::function<void(int)>> signalReactors;
    bool signalWaiting = false;
};

} // namespace Kiv
