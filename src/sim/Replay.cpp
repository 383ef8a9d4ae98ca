// Recording a run's jobs, keeping states of the stock and replaying to any
// job from the nearest state before it.
#include "sim/Replay.h"

#include <algorithm>

namespace zeftran::sim {

namespace {

// States kept along a run, at most; the budget may allow fewer. A step back
// replays from the state before it, and each state costs the run a copy of
// the stock (bench_simview, 3-axis bench program, 58 000 moves, 0.2 mm, 12 MB
// a state: 23 states, a step back at most 73 ms and the run 1.5 times
// zeftran-sim's; 39 states, 35 ms and 1.8 times).
constexpr size_t kMaxStates = 24;

}  // namespace

Replay::Replay(size_t memoryBudget) : budget_(memoryBudget) {}
Replay::~Replay() = default;

void Replay::attach(SimOptions& options, size_t segments) {
    segments_ = segments;
    auto before = options.beforeBatch;
    options.beforeBatch = [this, before](const Simulator& sim, const std::vector<SweepJob>& jobs,
                                         const std::vector<TurnJob>& turns, const std::vector<uint32_t>& lines) {
        if (before) before(sim, jobs, turns, lines);
        record(sim, jobs, turns, lines);
    };
}

void Replay::start(const Simulator& sim) {
    size_t bytes = sim.mill() ? sim.mill()->memoryBytes() : sim.lathe()->memoryBytes();
    // Half the budget for states, the other half for the jobs.
    size_t states = std::clamp<size_t>(budget_ / 2 / std::max<size_t>(bytes, 1), 1, kMaxStates);
    stateEvery_ = std::max<size_t>(1, segments_ / states);
    nextState_ = stateEvery_;
    keep(sim);
}

void Replay::keep(const Simulator& sim) {
    State s;
    s.batch = batchStart_.size();
    if (sim.mill()) {
        s.mill = std::make_unique<TriDexel>(*sim.mill());
        stateBytes_ += s.mill->memoryBytes();
    } else {
        s.lathe = std::make_unique<LatheStock>(*sim.lathe());
        stateBytes_ += s.lathe->memoryBytes();
    }
    states_.push_back(std::move(s));
}

void Replay::record(const Simulator& sim, const std::vector<SweepJob>& jobs, const std::vector<TurnJob>& turns,
                    const std::vector<uint32_t>& lines) {
    if (!recording_) return;
    if (sim.result().segments >= nextState_ && !batchStart_.empty()) {
        keep(sim);
        nextState_ = sim.result().segments + stateEvery_;
    }
    batchStart_.push_back(lines_.size());
    lines_.insert(lines_.end(), lines.begin(), lines.end());
    // Only what cuts is replayed: the probes found their findings in the run.
    std::vector<SweepJob> cut;
    cut.reserve(jobs.size());
    for (const SweepJob& j : jobs) {
        SweepJob c;
        c.cut = j.cut;
        c.cutBox = j.cutBox;
        c.line = j.line;
        jobBytes_ += sizeof(SweepJob) + c.cut.size() * sizeof(Primitive);
        cut.push_back(std::move(c));
    }
    millBatches_.push_back(std::move(cut));
    turnBatches_.push_back(turns);
    jobBytes_ += turns.size() * sizeof(TurnJob) + lines.size() * sizeof(uint32_t);
    if (jobBytes_ + stateBytes_ > budget_) {
        recording_ = false;
        millBatches_.clear();
        turnBatches_.clear();
        batchStart_.clear();
        lines_.clear();
        states_.clear();
        jobBytes_ = stateBytes_ = 0;
    }
}

void Replay::finish(const Simulator& sim) {
    if (sim.mill()) mill_ = std::make_unique<TriDexel>(*sim.mill());
    else lathe_ = std::make_unique<LatheStock>(*sim.lathe());
    position_ = lines_.size();
}

size_t Replay::jobsThrough(size_t line) const {
    return static_cast<size_t>(std::upper_bound(lines_.begin(), lines_.end(), line) - lines_.begin());
}

size_t Replay::jobsBefore(size_t line) const {
    return static_cast<size_t>(std::lower_bound(lines_.begin(), lines_.end(), line) - lines_.begin());
}

Box Replay::boxOf(size_t from, size_t to) const {
    Box box;
    for (size_t b = 0; b < batchStart_.size(); ++b) {
        const size_t start = batchStart_[b];
        const size_t end = b + 1 < batchStart_.size() ? batchStart_[b + 1] : lines_.size();
        if (end <= from || start >= to) continue;
        for (size_t k = std::max(from, start); k < std::min(to, end); ++k) {
            if (!millBatches_[b].empty()) {
                box.add(millBatches_[b][k - start].cutBox);
            } else {
                const TurnJob& t = turnBatches_[b][k - start];
                const double r = std::max(t.ra, t.rb) + t.nose;
                box.add(Vec3{-r, -r, std::min(t.za, t.zb) - t.nose});
                box.add(Vec3{r, r, std::max(t.za, t.zb) + t.nose});
            }
        }
    }
    return box;
}

void Replay::apply(size_t from, size_t to) {
    for (size_t b = 0; b < batchStart_.size() && from < to; ++b) {
        const size_t start = batchStart_[b];
        const size_t end = b + 1 < batchStart_.size() ? batchStart_[b + 1] : lines_.size();
        if (end <= from) continue;
        const size_t lo = from - start, hi = std::min(to, end) - start;
        if (mill_) {
            const auto& jobs = millBatches_[b];
            if (lo == 0 && hi == jobs.size()) {
                mill_->apply(jobs, scratch_);
            } else {
                std::vector<SweepJob> part(jobs.begin() + static_cast<long>(lo), jobs.begin() + static_cast<long>(hi));
                mill_->apply(part, scratch_);
            }
        } else {
            const auto& jobs = turnBatches_[b];
            std::vector<TurnJob> part(jobs.begin() + static_cast<long>(lo), jobs.begin() + static_cast<long>(hi));
            lathe_->apply(part, scratch_);
        }
        from = start + hi;
    }
}

Box Replay::seek(size_t n) {
    n = std::min(n, lines_.size());
    if (!recording_ || n == position_ || (!mill_ && !lathe_)) return Box();
    Box changed = n > position_ ? boxOf(position_, n) : boxOf(n, position_);
    if (n < position_) {
        // The last kept state at or before the n-th job.
        auto at = [&](const State& st) { return st.batch < batchStart_.size() ? batchStart_[st.batch] : lines_.size(); };
        size_t s = 0;
        for (size_t k = 1; k < states_.size(); ++k)
            if (at(states_[k]) <= n) s = k;
        const State& st = states_[s];
        if (mill_) *mill_ = *st.mill;
        else *lathe_ = *st.lathe;
        position_ = at(st);
    }
    apply(position_, n);
    position_ = n;
    return changed;
}

}  // namespace zeftran::sim
