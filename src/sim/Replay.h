// A simulation kept for playing back: the cutting jobs of a run recorded in
// their batches, states of the stock kept along the way, and a working stock
// that is brought to the state after any number of jobs by replaying from the
// nearest kept state before it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "sim/Simulation.h"

namespace zeftran::sim {

class Replay {
public:
    // `memoryBudget` bounds the recorded jobs and the kept states together.
    explicit Replay(size_t memoryBudget = size_t{1} << 30);
    ~Replay();

    // Hooks the recording into `options` (before a Simulator is made from
    // them); `segments` is the survey's count, which spaces the kept states.
    void attach(SimOptions& options, size_t segments);
    // The stock as the simulator made it, before its run.
    void start(const Simulator& sim);
    // After the run: the simulator's stock is the state after every job.
    void finish(const Simulator& sim);

    // False when the jobs outgrew the budget: only the final stock is held.
    bool canSeek() const { return recording_; }
    size_t jobs() const { return lines_.size(); }
    uint32_t line(size_t job) const { return lines_[job]; }
    // Jobs of the statements up to and including `line`; and of the lines before it.
    size_t jobsThrough(size_t line) const;
    size_t jobsBefore(size_t line) const;

    // Jobs applied to the working stock.
    size_t position() const { return position_; }
    // Brings the working stock to the state after the first `n` jobs.
    // Returns the box where it may differ from what it was (empty when
    // nothing changed). Without recorded jobs it stays at the end.
    Box seek(size_t n);

    const TriDexel* mill() const { return mill_.get(); }
    const LatheStock* lathe() const { return lathe_.get(); }
    size_t keptStates() const { return states_.size(); }
    size_t memoryBytes() const { return jobBytes_ + stateBytes_; }

private:
    struct State {
        size_t batch = 0;  // the state before this batch
        std::unique_ptr<TriDexel> mill;
        std::unique_ptr<LatheStock> lathe;
    };
    void record(const Simulator& sim, const std::vector<SweepJob>& jobs, const std::vector<TurnJob>& turns,
                const std::vector<uint32_t>& lines);
    void keep(const Simulator& sim);
    // Applies jobs [from, to) to the working stock.
    void apply(size_t from, size_t to);
    Box boxOf(size_t from, size_t to) const;

    size_t budget_;
    size_t segments_ = 0;
    size_t stateEvery_ = 0;  // segments between kept states
    size_t nextState_ = 0;
    bool recording_ = true;
    std::vector<std::vector<SweepJob>> millBatches_;
    std::vector<std::vector<TurnJob>> turnBatches_;
    std::vector<size_t> batchStart_;  // first job of each batch
    std::vector<uint32_t> lines_;
    std::vector<State> states_;
    size_t jobBytes_ = 0, stateBytes_ = 0;
    std::unique_ptr<TriDexel> mill_;
    std::unique_ptr<LatheStock> lathe_;
    size_t position_ = 0;
    std::vector<SweepResult> scratch_;
};

}  // namespace zeftran::sim
