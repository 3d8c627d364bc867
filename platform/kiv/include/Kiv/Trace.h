// Tracing: facilities by name, each with a level.
//
// A facility's level is set through the framework's setting
// (traceLevelIs("Sb820Hw", 9), or traceSettingsIs("Sb820Hw=9,Other=3"));
// a TraceHandle made for the facility answers enabled(level) for levels up
// to it. traceHelper hands a composed line to the sink (by default standard
// error) when enabled, and to coverageStream_ whenever that is set.
//
//   static Kiv::TraceHandle& trace = *new Kiv::TraceHandle("Sb820Hw", false);
//   if (trace.enabled(9) || Kiv::coverageStream_) {
//       std::ostringstream text;
//       text << "setting " << name;
//       Kiv::traceHelper("<unknown>", 9, trace.enabled(9), "HwSb820", 46, "doSet", text.str());
//   }
// WARNING: single-threaded; set levels and sinks before tracing starts.
#pragma once

#include <Kiv/Export.h>
#include <Kiv/String8.h>

#include <functional>
#include <iosfwd>
#include <string_view>

namespace Kiv {

class KIV_EXPORT TraceHandle {
public:
    // enabledByDefault: the facility starts at the highest level when no
    // setting names it.
    TraceHandle(String8 facility, bool enabledByDefault);
    TraceHandle(TraceHandle const&) = delete;
    TraceHandle& operator=(TraceHandle const&) = delete;
    ~TraceHandle();

    // Level 0 is off: nothing is enabled, not even a line of level 0.
    bool enabled(unsigned int level) const { return level_ != 0 && level <= level_; }
    unsigned int level() const { return level_; }
    String8 const& facility() const { return facility_; }

private:
    friend void traceLevelIs(String8 const&, unsigned int);
    String8 facility_;
    unsigned int level_ = 0;
};

// Setting a facility's level updates every handle of that facility; 0 is off.
KIV_EXPORT void traceLevelIs(String8 const& facility, unsigned int level);
KIV_EXPORT unsigned int traceLevel(String8 const& facility);
// "Name=level" pairs separated by commas; a bare name means level 9. A level
// that is not a decimal number, or too large, is taken as the highest.
KIV_EXPORT void traceSettingsIs(String8 const& settings);

struct TraceRecord {
    std::string_view context;
    unsigned int level;
    bool enabled;
    std::string_view source;
    unsigned int line;
    std::string_view function;
    std::string_view text;
};
using TraceSink = std::function<void(TraceRecord const&)>;
// Replaces the sink of enabled lines; an empty sink restores standard error.
KIV_EXPORT void traceSinkIs(TraceSink sink);

// When set, every traced text is also written here, enabled or not.
KIV_EXPORT extern std::ostream* coverageStream_;

KIV_EXPORT void traceHelper(std::string_view context, unsigned int level, bool enabled, std::string_view source,
                            unsigned int line, std::string_view function, std::string_view text);

} // namespace Kiv
