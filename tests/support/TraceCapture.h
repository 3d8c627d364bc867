// TestSupport::TraceCapture and CoverageCapture: what the framework's
// tracing hands out, captured for a test.
//
// TraceCapture replaces the trace sink (lines of enabled facilities) for its
// lifetime and can enable one facility at a level meanwhile; it restores the
// standard-error sink and the facility's previous level when it goes.
// CoverageCapture points Kiv::coverageStream_ at a string for its lifetime
// (every traced text, enabled or not, in the form
// "source:line function [level] text\n") and restores the previous stream.
// Neither nests with another of its kind.
//
//   TestSupport::TraceCapture trace("Sb820Hw", 9);
//   driver->doSet();
//   EXPECT_EQ(trace.texts(), std::vector<std::string>{"setting fan0_sb820GpoImpl to active"});
#pragma once

#include <Kiv/String8.h>

#include <iosfwd>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace TestSupport {

// One line handed to the sink, copied.
struct TracedLine {
    std::string context;
    unsigned int level;
    bool enabled;
    std::string source;
    unsigned int line;
    std::string function;
    std::string text;
};

class TraceCapture {
public:
    // An empty facility captures without changing any level.
    explicit TraceCapture(Kiv::String8 facility = "", unsigned int level = 9);
    ~TraceCapture();
    TraceCapture(TraceCapture const&) = delete;
    TraceCapture& operator=(TraceCapture const&) = delete;

    std::vector<TracedLine> const& lines() const { return *lines_; }
    std::vector<std::string> texts() const;
    void clear() { lines_->clear(); }

private:
    Kiv::String8 facility_;
    unsigned int previousLevel_ = 0;
    std::shared_ptr<std::vector<TracedLine>> lines_;
};

class CoverageCapture {
public:
    CoverageCapture();
    ~CoverageCapture();
    CoverageCapture(CoverageCapture const&) = delete;
    CoverageCapture& operator=(CoverageCapture const&) = delete;

    std::string text() const { return stream_.str(); }

private:
    std::ostringstream stream_;
    std::ostream* previous_;
};

} // namespace TestSupport
