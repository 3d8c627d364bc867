/*
 * Keeps a process-wide table of trace levels by facility, copies level changes into the live
 * handles, and turns trace calls into output lines. A handle reads its level from the table when
 * constructed and registers itself there, so a setting may come before or after the handles it
 * concerns. An enabled record goes to the sink if one is set, else to standard error.
 */
#include <Kiv/Trace.h>

#include <cstdio>
#include <map>
#include <ostream>
#include <set>
#include <sstream>
#include <string>

namespace Kiv {
namespace {

constexpr unsigned int highestLevel = 0xFFFFFFFF;

struct TraceState {
    std::map<std::string, unsigned int> levels;          // the setting
    std::multimap<std::string, TraceHandle*> handles;    // live handles by facility
    TraceSink sink;
};
TraceState& state() {
    static TraceState* s = new TraceState;   // handles may outlive static destruction
    return *s;
}

void writeLine(std::ostream& os, TraceRecord const& r) {
    os << r.source << ':' << r.line << ' ' << r.function << " [" << r.level << "] " << r.text << '\n';
}

} // namespace

std::ostream* coverageStream_ = nullptr;

// A stored setting wins over enabledByDefault, even a setting of 0. The body reads facility_
// because the parameter has been moved from.
TraceHandle::TraceHandle(String8 facility, bool enabledByDefault) : facility_(std::move(facility)) {
    TraceState& s = state();
    auto it = s.levels.find(facility_.str());
    level_ = it != s.levels.end() ? it->second : (enabledByDefault ? highestLevel : 0);
    s.handles.emplace(facility_.str(), this);
}

// The table holds this handle's raw address, so the entry must go with the handle, or traceLevelIs
// would write through a dangling pointer. Handles can share a facility, hence the search by
// address.
TraceHandle::~TraceHandle() {
    TraceState& s = state();
    auto [b, e] = s.handles.equal_range(facility_.str());
    for (auto it = b; it != e; ++it)
        if (it->second == this) { s.handles.erase(it); break; }
}

void traceLevelIs(String8 const& facility, unsigned int level) {
    TraceState& s = state();
    s.levels[facility.str()] = level;
    auto [b, e] = s.handles.equal_range(facility.str());
    for (auto it = b; it != e; ++it) it->second->level_ = level;
}

// Answers from the settings alone: a facility without one gives 0, even while a handle enabled by
// default is at highestLevel.
unsigned int traceLevel(String8 const& facility) {
    TraceState& s = state();
    auto it = s.levels.find(facility.str());
    return it == s.levels.end() ? 0 : it->second;
}

// Items apply from left to right, so the last one for a facility wins. "a=3,b,c=x" sets a to 3, b
// to 9 and c to highestLevel.
void traceSettingsIs(String8 const& settings) {
    std::string_view rest = settings.view();
    while (!rest.empty()) {
        std::size_t comma = rest.find(',');
        std::string_view item = rest.substr(0, comma);
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        if (item.empty()) continue;
        std::size_t eq = item.find('=');
        unsigned int level = 9;
        if (eq != std::string_view::npos) {
            std::string_view digits = item.substr(eq + 1);
            unsigned long long n = 0;
            bool number = !digits.empty();
            for (char c : digits) {
                // Testing n before the multiplication means it is at most 4294967295 there, so the
                // product fits in 64 bits. The test after the loop catches an excess made by the
                // last digit, as in 4294967296.
                if (c < '0' || c > '9' || n > highestLevel) { number = false; break; }
                n = n * 10 + static_cast<unsigned long long>(c - '0');
            }
            level = number && n <= highestLevel ? static_cast<unsigned int>(n) : highestLevel;
            item = item.substr(0, eq);
        }
        traceLevelIs(String8(item), level);
    }
}

void traceSinkIs(TraceSink sink) { state().sink = std::move(sink); }

void traceHelper(std::string_view context, unsigned int level, bool enabled, std::string_view source,
                 unsigned int line, std::string_view function, std::string_view text) {
    TraceRecord r{context, level, enabled, source, line, function, text};
    if (enabled) {
        TraceState& s = state();
        if (s.sink) {
            s.sink(r);
        } else {
            // Standard error through stdio, which std::cerr shares: naming
            // std::cerr (<iostream>) would build the standard streams and
            // their locale when the library is loaded, in every program,
            // traced or not.
            std::ostringstream line;
            writeLine(line, r);
            std::string const text = std::move(line).str();
            std::fwrite(text.data(), 1, text.size(), stderr);
        }
    }
    // Outside the enabled test: the coverage stream also gets the records of trace points that are
    // switched off.
    if (coverageStream_) writeLine(*coverageStream_, r);
}

} // namespace Kiv
