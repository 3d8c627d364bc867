#include "support/TraceCapture.h"

#include <Kiv/Trace.h>

namespace TestSupport {

TraceCapture::TraceCapture(Kiv::String8 facility, unsigned int level)
    : facility_(std::move(facility)), lines_(std::make_shared<std::vector<TracedLine>>()) {
    // The sink holds the lines too, so a line traced while the sink is being
    // replaced never reaches a vector that has gone.
    Kiv::traceSinkIs([lines = lines_](Kiv::TraceRecord const& r) {
        lines->push_back({std::string(r.context), r.level, r.enabled, std::string(r.source), r.line,
                          std::string(r.function), std::string(r.text)});
    });
    if (!facility_.empty()) {
        previousLevel_ = Kiv::traceLevel(facility_);
        Kiv::traceLevelIs(facility_, level);
    }
}

TraceCapture::~TraceCapture() {
    if (!facility_.empty()) Kiv::traceLevelIs(facility_, previousLevel_);
    Kiv::traceSinkIs(nullptr);
}

std::vector<std::string> TraceCapture::texts() const {
    std::vector<std::string> texts;
    for (TracedLine const& l : *lines_) texts.push_back(l.text);
    return texts;
}

CoverageCapture::CoverageCapture() : previous_(Kiv::coverageStream_) { Kiv::coverageStream_ = &stream_; }

CoverageCapture::~CoverageCapture() { Kiv::coverageStream_ = previous_; }

} // namespace TestSupport
