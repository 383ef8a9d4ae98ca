// What a run needs from its surroundings: a progress display and a way to
// show a message to the user. The console and the desktop provide their own.
#pragma once

#include <cstdint>
#include <string_view>

namespace zeftran {

class ProgressReporter {
public:
    virtual ~ProgressReporter() = default;
    virtual bool Open() = 0;
    virtual void SetRange(int64_t low, int64_t high) = 0;
    // Called after every record: a position within the quiet span that the
    // reporter has set is passed over here, without a call.
    void SetPosition(int64_t position) {
        if (position < quietFrom_ || position >= quietUntil_) positionChanged(position);
    }
    virtual void Close() = 0;

protected:
    virtual void positionChanged(int64_t position) = 0;
    // Positions from `from` up to `until` (excluded) would change nothing shown.
    void setQuietSpan(int64_t from, int64_t until) {
        quietFrom_ = from;
        quietUntil_ = until;
    }

private:
    int64_t quietFrom_ = 0, quietUntil_ = 0;  // empty: every position is passed on
};

class NullProgress : public ProgressReporter {
public:
    bool Open() override { return true; }
    void SetRange(int64_t, int64_t) override {}
    void Close() override {}

protected:
    void positionChanged(int64_t) override {}
};

class MessageSink {
public:
    virtual ~MessageSink() = default;
    // Shows the string-table text `stringId` about `file` (named before the
    // text when not empty); `detail` says where and what, or is empty.
    virtual void showMessage(int stringId, std::string_view file, std::string_view detail) = 0;
};

}  // namespace zeftran
