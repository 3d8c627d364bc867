#include "RatioTable.h"

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <string>

namespace bench {
namespace {

constexpr char unitsCounter[] = "units";

enum class Metric { timePerUnit, counter };
// atMost: ours/baseline <= limit; below: ours/baseline < limit;
// valueAtMost: ours <= limit, no baseline.
enum class Target { none, atMost, below, valueAtMost };

struct Row {
    std::string section;
    std::string figure;
    std::string ours;
    std::string base;
    Metric metric = Metric::timePerUnit;
    std::string counter;
    Target target = Target::none;
    double limit = 0;
};

std::vector<Row> rows() {
    std::vector<Row> r;
    auto timed = [&](std::string section, std::string figure, std::string ours, std::string base, Target t = Target::none,
                     double limit = 0) {
        r.push_back({std::move(section), std::move(figure), std::move(ours), std::move(base), Metric::timePerUnit, "", t,
                     limit});
    };

    for (std::string w : {"memory", "file"}) {
        std::string const p = "pin/";
        std::string const section = "pin driver, " + w + " window (ns per call)";
        timed(section, "doSet vs virtual read8/write8 floor", p + "set/" + w + "/driver", p + "set/" + w + "/floor",
              Target::atMost, 2.0);
        timed(section, "doClear vs floor", p + "clear/" + w + "/driver", p + "clear/" + w + "/floor", Target::atMost,
              2.0);
        // The floor of every hook is the read-modify-write through read8/write8;
        // a read alone, and a read that reports its state, are shown beside it.
        timed(section, "doRead vs floor", p + "read/" + w + "/driver", p + "set/" + w + "/floor", Target::atMost, 2.0);
        timed(section, "doRead vs a floor read alone", p + "read/" + w + "/driver", p + "read/" + w + "/floor");
        timed(section, "doRead vs floor read reported by a virtual call", p + "read/" + w + "/driver",
              p + "read/" + w + "/floorReported");
        timed(section, "doSet, Sb820Hw at 9, sink drops the line", p + "set/" + w + "/traced", p + "set/" + w + "/floor");
        timed(section, "doSet, coverage stream to a null stream", p + "set/" + w + "/coverage",
              p + "set/" + w + "/floor");
        timed(section, "floor vs direct volatile read-modify-write", p + "set/" + w + "/floor",
              p + "set/" + w + "/direct");
    }

    for (int n : {1, 4, 8, 16, 64}) {
        std::string const N = std::to_string(n);
        std::string const section = "notification, " + N + " observer" + (n == 1 ? "" : "s") + " (ns per callback)";
        std::string const kiv = "notify/kiv/" + N;
        timed(section, "opModeIs vs virtual-call loop floor", kiv, "notify/floor/" + N, Target::atMost,
              n == 1 ? 3.0 : 2.0);
        timed(section, "opModeIs vs Boost.Signals2", kiv, "notify/signals2/" + N, Target::below, 1.0);
        timed(section, "opModeIs vs libsigc++ 3", kiv, "notify/sigc/" + N, n <= 16 ? Target::below : Target::none,
              1.0);
        timed(section, "Boost.Signals2 vs floor", "notify/signals2/" + N, "notify/floor/" + N);
        timed(section, "libsigc++ 3 vs floor", "notify/sigc/" + N, "notify/floor/" + N);
        timed(section, "floor calling into the program vs floor", "notify/floorIntoProgram/" + N, "notify/floor/" + N);
        if (n <= 8)
            r.push_back({section, "heap allocations per delivery", kiv, "", Metric::counter, allocationsCounter,
                         Target::valueAtMost, 0});
    }

    std::string const kivOps = "gpo/isDel/kiv/";
    std::string const mapOps = "gpo/isDel/map/";
    std::string const scaling = "gpo collection, growth (ns per operation)";
    timed(scaling, "gpoIs+gpoDel at 10^6 vs at 10^3", kivOps + "1000000", kivOps + "1000", Target::atMost, 1.5);
    timed(scaling, "unordered_map at 10^6 vs at 10^3", mapOps + "1000000", mapOps + "1000");
    timed(scaling, "one random access to the members' memory", "gpo/missFloor/1000000", "gpo/missFloor/1000");
    for (int n : {1000, 10000, 100000, 1000000}) {
        std::string const N = std::to_string(n);
        std::string const section = "gpo collection, " + N + " members";
        timed(section, "gpoIs+gpoDel per operation vs unordered_map", kivOps + N, mapOps + N);
        timed(section, "iteration per member vs unordered_map", "gpo/iterate/kiv/" + N, "gpo/iterate/map/" + N);
        r.push_back({section, "bytes per member vs unordered_map", "gpo/memory/kiv/" + N, "gpo/memory/map/" + N,
                     Metric::counter, bytesPerMemberCounter, Target::atMost, 2.0});
    }
    std::string const replication = "replication";
    timed(replication, "10^4 GPOs replicated, per member, vs protobuf", "replicate/kiv/10000",
          "replicate/protobuf/10000", Target::below, 1.0);
    timed(replication, "one scalar change to the replica vs socket write/read", "replicate/latency/kiv",
          "replicate/latency/socket", Target::atMost, 2.0);
    return r;
}

std::string number(double v, Metric m) {
    char buf[32];
    std::snprintf(buf, sizeof buf, m == Metric::counter ? "%.1f" : "%.2f ns", v);
    return buf;
}

std::string targetText(Row const& row) {
    char buf[32];
    switch (row.target) {
    case Target::none: return "-";
    case Target::atMost: std::snprintf(buf, sizeof buf, "<= %.1fx", row.limit); return buf;
    case Target::below: std::snprintf(buf, sizeof buf, "< %.1fx", row.limit); return buf;
    case Target::valueAtMost: std::snprintf(buf, sizeof buf, "<= %g", row.limit); return buf;
    }
    return "-";
}

std::string pad(std::string s, std::size_t width) {
    if (s.size() < width) s.append(width - s.size(), ' ');
    return s;
}
std::string padLeft(std::string s, std::size_t width) {
    if (s.size() < width) s.insert(0, width - s.size(), ' ');
    return s;
}

} // namespace

void unitsIs(benchmark::State& state, double units) { state.counters[unitsCounter] = units; }

benchmark::internal::Benchmark* measured(benchmark::internal::Benchmark* b) {
    return b->ComputeStatistics("min", [](std::vector<double> const& v) {
        return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end());
    });
}

void RatioReporter::ReportRuns(std::vector<Run> const& runs) {
    std::vector<Run> shown;
    for (Run const& run : runs) {
        bool const fastest = run.run_type == Run::RT_Aggregate && run.aggregate_name == "min";
        bool const single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
        if (!fastest && !single && !run.error_occurred) continue;
        shown.push_back(run);

        // By function and arguments: fixed iteration or repetition counts
        // add further parts to the full name.
        std::string key = run.run_name.function_name;
        if (!run.run_name.args.empty()) key += "/" + run.run_name.args;
        Result& r = results_[key];
        r.failed = run.error_occurred;
        if (run.error_occurred) continue;
        r.cpuNs = run.GetAdjustedCPUTime() * 1e9 / benchmark::GetTimeUnitMultiplier(run.time_unit);
        r.counters.clear();
        for (auto const& [name, counter] : run.counters) r.counters[name] = counter.value;
    }
    if (!shown.empty()) ConsoleReporter::ReportRuns(shown);
}

RatioReporter::Result const* RatioReporter::result(std::string const& name) const {
    auto it = results_.find(name);
    return it == results_.end() || it->second.failed ? nullptr : &it->second;
}

void RatioReporter::printTable(std::ostream& os) const {
    auto value = [](Result const& r, Row const& row) {
        if (row.metric == Metric::counter) {
            auto c = r.counters.find(row.counter);
            return c == r.counters.end() ? 0.0 : c->second;
        }
        auto u = r.counters.find(unitsCounter);
        double const units = u == r.counters.end() || u->second <= 0 ? 1.0 : u->second;
        return r.cpuNs / units;
    };

    std::string section;
    bool any = false;
    for (Row const& row : rows()) {
        Result const* ours = result(row.ours);
        Result const* base = row.base.empty() ? nullptr : result(row.base);
        if (!ours || (!row.base.empty() && !base)) continue;
        if (!any) {
            os << "\nRatios (figure / baseline, both from this run; times are CPU time per unit"
               << ", the fastest repetition)\n";
            os << pad("", 4) << pad("figure", 46) << padLeft("ours", 12) << padLeft("baseline", 12)
               << padLeft("ratio", 9) << padLeft("target", 10) << "  met\n";
            any = true;
        }
        if (row.section != section) {
            section = row.section;
            os << section << '\n';
        }
        double const v = value(*ours, row);
        std::string baseText = "-";
        std::string ratioText = "-";
        bool met = true;
        if (base) {
            double const b = value(*base, row);
            baseText = number(b, row.metric);
            double const ratio = b > 0 ? v / b : 0;
            char buf[32];
            std::snprintf(buf, sizeof buf, "%.2fx", ratio);
            ratioText = buf;
            if (row.target == Target::atMost) met = ratio <= row.limit;
            if (row.target == Target::below) met = ratio < row.limit;
        }
        if (row.target == Target::valueAtMost) met = v <= row.limit;
        os << pad("", 4) << pad(row.figure, 46) << padLeft(number(v, row.metric), 12) << padLeft(baseText, 12)
           << padLeft(ratioText, 9) << padLeft(targetText(row), 10) << "  "
           << (row.target == Target::none ? "" : met ? "yes" : "NO") << '\n';
    }
}

} // namespace bench
