/*
 * Turns benchmark runs into a table of ratios against baselines, with a verdict where a row has a
 * target. ReportRuns, called by the benchmark library as results arrive, converts times to
 * nanoseconds and stores them in results_ under the benchmark's name. printTable, called after the
 * runs, walks the list from rows(), finds both sides of a row through result(), and divides times
 * by the count that unitsIs left among the counters. Names are the only link between the two
 * halves: one in rows() that matches no stored key drops its row without a message.
 */
#include "RatioTable.h"

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <string>

namespace bench {
namespace {

// Written by unitsIs and read back by printTable, which takes one unit per iteration when it is
// absent.
constexpr char unitsCounter[] = "units";

// Both times, CPU and wall, are divided by the units; a counter is used as reported.
enum class Metric { timePerUnit, realTimePerUnit, counter };
// atMost: ours/baseline <= limit; below: ours/baseline < limit;
// valueAtMost: ours <= limit, no baseline.
enum class Target { none, atMost, below, valueAtMost };

// One line of the table. ours and base are keys of results_, and an empty base means that the
// figure stands alone. counter is read only for Metric::counter. limit is a factor for atMost and
// below, but for valueAtMost it is in the figure's own unit, nanoseconds or a count.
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

// Builds the rows in print order. Rows of a section must stay together, because printTable prints
// a heading whenever the section differs from that of the last printed row. A row with atMost or
// below must name a baseline: printTable tests these targets only against one, and met stays true
// otherwise.
std::vector<Row> rows() {
    std::vector<Row> r;
    // With the default target a row only informs: its ratio is printed but not judged.
    auto timed = [&](std::string section, std::string figure, std::string ours, std::string base, Target t = Target::none,
                     double limit = 0) {
        r.push_back({std::move(section), std::move(figure), std::move(ours), std::move(base), Metric::timePerUnit, "", t,
                     limit});
    };
    auto bytes = [&](std::string section, std::string figure, std::string ours, std::string base,
                     Target t = Target::none, double limit = 0) {
        r.push_back({std::move(section), std::move(figure), std::move(ours), std::move(base), Metric::counter,
                     bytesPerMemberCounter, t, limit});
    };

    // For "memory" the first row compares pin/set/memory/driver with pin/set/memory/floor.
    for (std::string w : {"memory", "file"}) {
        std::string const p = "pin/";
        std::string const section = "pin driver, " + w + " window (ns per call)";
        // Each floor is one virtual call doing the hook's work directly
        // (PinFloor.h); the raw volatile access is shown beside them.
        timed(section, "doSet vs floor (virtual call, volatile RMW)", p + "set/" + w + "/driver",
              p + "set/" + w + "/floor", Target::atMost, 1.2);
        timed(section, "doClear vs floor", p + "clear/" + w + "/driver", p + "clear/" + w + "/floor", Target::atMost,
              1.2);
        timed(section, "doRead vs floor (virtual read, virtual report)", p + "read/" + w + "/driver",
              p + "read/" + w + "/floor", Target::atMost, 1.3);
        // The floor is the numerator here, so the ratio shows what its virtual call adds to the
        // bare access.
        timed(section, "set floor vs raw volatile RMW", p + "set/" + w + "/floor", p + "set/" + w + "/direct");
        timed(section, "doSet vs raw volatile RMW", p + "set/" + w + "/driver", p + "set/" + w + "/direct");
        timed(section, "doSet, Sb820Hw at 9, sink drops the line", p + "set/" + w + "/traced", p + "set/" + w + "/floor");
        timed(section, "doSet, coverage stream to a null stream", p + "set/" + w + "/coverage",
              p + "set/" + w + "/floor");
    }

    for (int n : {1, 4, 8, 16, 64}) {
        std::string const N = std::to_string(n);
        std::string const section = "notification, " + N + " observer" + (n == 1 ? "" : "s") + " (ns per callback)";
        std::string const kiv = "notify/kiv/" + N;
        // Figures are per callback, so whatever a notification costs once falls on a single
        // callback when there is one observer. The limit is 2.0 there and 1.3 for the larger
        // counts.
        timed(section, "opModeIs vs virtual-call loop floor", kiv, "notify/floor/" + N, Target::atMost,
              n == 1 ? 2.0 : 1.3);
        timed(section, "opModeIs vs Boost.Signals2 (default mutex)", kiv, "notify/signals2/" + N, Target::below, 1.0);
        timed(section, "opModeIs vs Boost.Signals2 (dummy_mutex)", kiv, "notify/signals2Unlocked/" + N, Target::below,
              1.0);
        timed(section, "opModeIs vs libsigc++ 3", kiv, "notify/sigc/" + N, Target::below, 1.0);
        timed(section, "Boost.Signals2 (default mutex) vs floor", "notify/signals2/" + N, "notify/floor/" + N);
        timed(section, "Boost.Signals2 (dummy_mutex) vs floor", "notify/signals2Unlocked/" + N, "notify/floor/" + N);
        timed(section, "libsigc++ 3 vs floor", "notify/sigc/" + N, "notify/floor/" + N);
        timed(section, "floor calling into the program vs floor", "notify/floorIntoProgram/" + N, "notify/floor/" + N);
        // Added for 1, 4 and 8 observers. With a limit of 0, any reported allocation misses the
        // target.
        if (n <= 8)
            r.push_back({section, "heap allocations per delivery", kiv, "", Metric::counter, allocationsCounter,
                         Target::valueAtMost, 0});
    }

    std::string const g = "gpo/";
    std::string const scaling = "gpo collection, growth, warm (ns per operation)";
    // Both sides are the same benchmark at two sizes, so the ratio is the growth in cost: 40 ns at
    // 10^6 against 20 ns at 10^3 would print 2.00x.
    timed(scaling, "gpoIs+gpoDel at 10^6 vs at 10^3", g + "isDel/kiv/1000000", g + "isDel/kiv/1000");
    timed(scaling, "absl::node_hash_map at 10^6 vs at 10^3", g + "isDel/absl_node/1000000", g + "isDel/absl_node/1000");
    timed(scaling, "unordered_map at 10^6 vs at 10^3", g + "isDel/map/1000000", g + "isDel/map/1000");
    timed(scaling, "one random access to the members' memory", g + "missFloor/1000000", g + "missFloor/1000");
    for (int n : {1000, 10000, 100000, 1000000}) {
        // N carries its own slash: for n = 1000 the name below becomes gpo/isDel/kiv/1000.
        std::string const N = std::string(1, '/').append(std::to_string(n));
        std::string const section = "gpo collection, " + std::to_string(n) + " members, warm (ns per operation)";
        std::string const isDel = g + "isDel/kiv" + N;
        // Judged at the two end sizes only, at most 1.5x for 1000 members and 1.0x for 1000000.
        // The sizes between also get a limit of 1.0, but Target::none leaves it unused.
        timed(section, "gpoIs+gpoDel vs absl::node_hash_map", isDel, g + "isDel/absl_node" + N,
              n == 1000 || n == 1000000 ? Target::atMost : Target::none, n == 1000 ? 1.5 : 1.0);
        timed(section, "gpoIs+gpoDel vs absl::flat_hash_map", isDel, g + "isDel/absl_flat" + N);
        timed(section, "gpoIs+gpoDel vs unordered_map", isDel, g + "isDel/map" + N);
        timed(section, "gpoIs+gpoDel vs unordered_map, reserved", isDel, g + "isDel/mapReserved" + N);
        std::string const find = g + "find/kiv" + N;
        timed(section, "random lookup vs absl::flat_hash_map", find, g + "find/absl_flat" + N,
              n == 1000000 ? Target::atMost : Target::none, 1.3);
        timed(section, "random lookup vs absl::node_hash_map", find, g + "find/absl_node" + N);
        timed(section, "random lookup vs unordered_map", find, g + "find/map" + N);
        std::string const walk = g + "iterate/kiv" + N;
        timed(section, "iteration per member vs absl::node_hash_map", walk, g + "iterate/absl_node" + N);
        timed(section, "iteration per member vs absl::flat_hash_map", walk, g + "iterate/absl_flat" + N);
        timed(section, "iteration per member vs unordered_map", walk, g + "iterate/map" + N);
        std::string const mem = g + "memory/kiv" + N;
        bytes(section, "bytes per member vs unordered_map", mem, g + "memory/map" + N, Target::atMost, 1.0);
        bytes(section, "bytes per member vs unordered_map, reserved", mem, g + "memory/mapReserved" + N);
        bytes(section, "bytes per member vs absl::node_hash_map", mem, g + "memory/absl_node" + N);
        bytes(section, "bytes per member vs absl::flat_hash_map", mem, g + "memory/absl_flat" + N);
    }

    std::string const registry = "type registry (ns per registration or lookup)";
    // There is no baseline, so the limit is an absolute time per unit: 1e6 ns, or 1 ms.
    timed(registry, "registration of the twelve types", "registry/register", "", Target::valueAtMost, 1e6);
    timed(registry, "attribute by name vs unordered_map", "registry/attrByName", "registry/attrByName/map",
          Target::atMost, 2.0);
    timed(registry, "attribute by id vs unordered_map", "registry/attrById", "registry/attrById/map", Target::atMost,
          2.0);
    timed(registry, "type by name vs unordered_map", "registry/typeByName", "registry/typeByName/map", Target::atMost,
          2.0);
    // Attribute-log records, framing included (AttrLogBench.cpp): within
    // 1.5x the floor, at least 3x faster than protobuf.
    for (std::string rec : {"bool", "gpoCreation"}) {
        std::string const section = "attribute-log record, " +
                                    std::string(rec == "bool" ? "bool change" : "Sb820Gpo creation") + " (ns per record)";
        for (std::string dir : {"encode", "decode"}) {
            // The first pass gives attrlog/bool/encode/, to which each row adds the
            // implementation's name.
            std::string const a = "attrlog/" + rec + "/" + dir + "/";
            timed(section, dir + " vs floor", a + "kiv", a + "floor", Target::atMost, 1.5);
            timed(section, dir + " vs protobuf", a + "kiv", a + "protobuf", Target::atMost, 1.0 / 3);
            timed(section, dir + ": protobuf vs floor", a + "protobuf", a + "floor");
        }
    }
    std::string const batch = "attribute-log batch, 10^4 Sb820Gpo creation records (ns per record)";
    for (std::string what : {"encode", "decode", "pair"}) {
        std::string const a = "attrlog/batch/" + what + "/";
        // Changes only the label; the benchmark names keep "pair".
        std::string const w = what == "pair" ? "through the in-process pair" : what;
        timed(batch, w + " vs floor", a + "kiv", a + "floor", Target::atMost, 1.5);
        timed(batch, w + " vs protobuf", a + "kiv", a + "protobuf", Target::atMost, 1.0 / 3);
        timed(batch, w + ": protobuf vs floor", a + "protobuf", a + "floor");
    }
    // Pushed directly because timed() fixes the metric to CPU time, which would not count the work
    // of the started process.
    r.push_back({"start-up, exec to exit (wall time per process)", "program linked to the library vs empty program",
                 "startup/probe", "startup/empty", Metric::realTimePerUnit, "", Target::atMost, 1.15});

    std::string const gi = "generic interface (ns per request or change)";
    timed(gi, "read offset by id vs direct call", "gi/read/offset", "gi/read/direct");
    timed(gi, "read offset by id vs protobuf FindFieldByNumber+GetUInt32", "gi/read/offset", "gi/read/protobuf/number",
          Target::below, 1.0);
    timed(gi, "read offset by id vs protobuf with cached field", "gi/read/offset", "gi/read/protobuf/cached");
    timed(gi, "write opMode by id vs opModeIs", "gi/write/opMode", "gi/write/direct");
    for (std::string n : {"1", "8"})
        timed(gi, "opModeIs to " + n + " generic observer(s) vs typed", "gi/forward/" + n, "gi/typed/" + n);
    std::string const replication = "replication";
    timed(replication, "10^4 GPOs replicated, per member, vs protobuf", "replicate/kiv/10000",
          "replicate/protobuf/10000", Target::atMost, 1.0);
    // An absolute limit of 6 allocations per member. The protobuf row after it shows the peer's
    // count on its own, without a ratio or a verdict.
    r.push_back({replication, "allocations per member replicated", "replicate/kiv/10000", "", Metric::counter,
                 allocationsCounter, Target::valueAtMost, 6});
    r.push_back({replication, "protobuf: allocations per member", "replicate/protobuf/10000", "", Metric::counter,
                 allocationsCounter, Target::none, 0});
    timed(replication, "tearing the replica down, per member, vs protobuf's", "replicate/kiv/teardown/10000",
          "replicate/protobuf/teardown/10000", Target::atMost, 3.0);
    timed(replication, "one scalar change to the replica vs socket write/read", "replicate/latency/kiv",
          "replicate/latency/socket", Target::atMost, 1.5);
    std::string const service = "service, one change fanned out (ns per replica)";
    // The floor writes the change's record to as many socket pairs and reads it back.
    for (std::string n : {"1", "8", "64"})
        timed(service, n == "1" ? "to 1 replica vs 1 socket pair" : "to " + n + " replicas vs " + n + " socket pairs",
              "service/fanout/kiv/" + n, "service/fanout/socket/" + n, Target::atMost, 2.0);
    return r;
}

// Both times arrive in nanoseconds. Wall time is printed in microseconds, so 1500000 becomes
// "1500.0 us".
std::string number(double v, Metric m) {
    char buf[32];
    if (m == Metric::counter) std::snprintf(buf, sizeof buf, "%.1f", v);
    else if (m == Metric::realTimePerUnit) std::snprintf(buf, sizeof buf, "%.1f us", v / 1000);
    else std::snprintf(buf, sizeof buf, "%.2f ns", v);
    return buf;
}

// A factor ends in x and an absolute limit does not: 1.0 / 3 prints as "<= 0.333x", and 1e6 under
// valueAtMost as "<= 1e+06".
std::string targetText(Row const& row) {
    char buf[32];
    switch (row.target) {
    case Target::none: return "-";
    case Target::atMost: std::snprintf(buf, sizeof buf, "<= %.3gx", row.limit); return buf;
    case Target::below: std::snprintf(buf, sizeof buf, "< %gx", row.limit); return buf;
    case Target::valueAtMost: std::snprintf(buf, sizeof buf, "<= %g", row.limit); return buf;
    }
    // Reached only by a value outside the enumerators, as each case returns.
    return "-";
}

// Longer text is kept whole and pushes the later columns right, as the 57 characters of the
// FindFieldByNumber figure do in a column of 50. The size test also keeps the unsigned subtraction
// from wrapping round.
std::string pad(std::string s, std::size_t width) {
    if (s.size() < width) s.append(width - s.size(), ' ');
    return s;
}
std::string padLeft(std::string s, std::size_t width) {
    if (s.size() < width) s.insert(0, width - s.size(), ' ');
    return s;
}

} // namespace

// A plain number makes a counter without rate or average flags, so the library does not scale it
// by time or iterations.
void unitsIs(benchmark::State& state, double units) { state.counters[unitsCounter] = units; }

// ReportRuns looks for the name "min", so the two must change together; without this statistic the
// fastest figures of a repeated benchmark would stay 0.
benchmark::internal::Benchmark* measured(benchmark::internal::Benchmark* b) {
    return b->ComputeStatistics("min", [](std::vector<double> const& v) {
        return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end());
    });
}

// Shows and stores the median, the minimum and a run without repetitions; failed runs are shown
// and marked. Separate repetitions and other aggregates, such as the mean, are dropped. The median
// and the minimum arrive as separate runs, so each adds its part to the same entry.
void RatioReporter::ReportRuns(std::vector<Run> const& runs) {
    std::vector<Run> shown;
    for (Run const& run : runs) {
        bool const aggregate = run.run_type == Run::RT_Aggregate;
        bool const fastest = aggregate && run.aggregate_name == "min";
        bool const median = aggregate && run.aggregate_name == "median";
        // Without repetitions there are no aggregates, so this one run has to stand for both
        // median and minimum.
        bool const single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
        if (!fastest && !median && !single && !run.error_occurred) continue;
        shown.push_back(run);

        // By function and arguments: fixed iteration or repetition counts
        // add further parts to the full name.
        std::string key = run.run_name.function_name;
        if (!run.run_name.args.empty()) key += "/" + run.run_name.args;
        Result& r = results_[key];
        // A failed run sets the flag and stores no figures; while it is set, result() hides the
        // entry.
        r.failed = run.error_occurred;
        if (run.error_occurred) continue;
        // The multiplier is the number of time units in a second. For milliseconds it is 1e3, so
        // the scale is 1e6 and 2 ms is stored as 2000000 ns.
        double const scale = 1e9 / benchmark::GetTimeUnitMultiplier(run.time_unit);
        // Slot 0 takes the median and slot 1 the minimum. A single run fills both, so its two
        // ratios come out equal.
        for (int which : {0, 1}) {
            if (single || (which == 0 ? median : fastest)) {
                r.cpuNs[which] = run.GetAdjustedCPUTime() * scale;
                r.realNs[which] = run.GetAdjustedRealTime() * scale;
            }
        }
        // Counters come from the median, never from the minimum, and replace the earlier set, so
        // the units match the figures that targets are judged on.
        if (single || median) {
            r.counters.clear();
            for (auto const& [name, counter] : run.counters) r.counters[name] = counter.value;
        }
    }
    if (!shown.empty()) ConsoleReporter::ReportRuns(shown);
}

// Null means either not run or failed, so callers need one test. The pointer leads into results_
// and stays valid as long as the entry does, since a std::map does not move its elements.
RatioReporter::Result const* RatioReporter::result(std::string const& name) const {
    auto it = results_.find(name);
    return it == results_.end() || it->second.failed ? nullptr : &it->second;
}

void RatioReporter::printTable(std::ostream& os) const {
    // which: 0 the median repetition, 1 the fastest.
    auto value = [](Result const& r, Row const& row, int which) {
        // A counter has one stored value, so which plays no part; an absent counter reads as 0.
        if (row.metric == Metric::counter) {
            auto c = r.counters.find(row.counter);
            return c == r.counters.end() ? 0.0 : c->second;
        }
        auto u = r.counters.find(unitsCounter);
        // An iteration of 64000 ns that covers 64 units gives 1000 ns. A missing, zero or negative
        // count becomes 1, which keeps the division defined.
        double const units = u == r.counters.end() || u->second <= 0 ? 1.0 : u->second;
        return (row.metric == Metric::realTimePerUnit ? r.realNs[which] : r.cpuNs[which]) / units;
    };
    // A baseline of 0 prints as 0.00x instead of dividing by zero.
    auto ratio = [](double v, double b) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.2fx", b > 0 ? v / b : 0);
        return std::string(buf);
    };

    std::string section;
    bool any = false;
    for (Row const& row : rows()) {
        Result const* ours = result(row.ours);
        Result const* base = row.base.empty() ? nullptr : result(row.base);
        // A row that names a baseline needs both results; one with an empty base needs only its
        // own.
        if (!ours || (!row.base.empty() && !base)) continue;
        // The header waits for the first row with results, so a run that measured none of them
        // prints nothing.
        if (!any) {
            os << "\nRatios (figure / baseline, both from this run; times are CPU time per unit; ours and baseline"
               << " are medians; targets are judged on the ratio of the medians)\n";
            os << pad("", 4) << pad("figure", 50) << padLeft("ours", 12) << padLeft("baseline", 12)
               << padLeft("median", 9) << padLeft("min", 8) << padLeft("target", 10) << "  met\n";
            any = true;
        }
        if (row.section != section) {
            section = row.section;
            os << section << '\n';
        }
        double const v = value(*ours, row, 0);
        std::string baseText = "-";
        std::string medianText = "-";
        std::string minText = "-";
        bool met = true;
        if (base) {
            double const b = value(*base, row, 0);
            baseText = number(b, row.metric);
            medianText = ratio(v, b);
            minText = row.metric == Metric::counter ? "-" : ratio(value(*ours, row, 1), value(*base, row, 1));
            // The test uses the unrounded ratio: 1.204 prints as 1.20x yet misses a limit of 1.2.
            double const r = b > 0 ? v / b : 0;
            if (row.target == Target::atMost) met = r <= row.limit;
            if (row.target == Target::below) met = r < row.limit;
        }
        // Compares the figure itself, so it stands outside the baseline block.
        if (row.target == Target::valueAtMost) met = v <= row.limit;
        os << pad("", 4) << pad(row.figure, 50) << padLeft(number(v, row.metric), 12) << padLeft(baseText, 12)
           << padLeft(medianText, 9) << padLeft(minText, 8) << padLeft(targetText(row), 10) << "  "
           << (row.target == Target::none ? "" : met ? "met" : "NOT MET") << '\n';
    }
}

} // namespace bench
