// The thread cycle: record 84 with the records it reads itself, THRDSQ.
#pragma once

#include <cstdint>

#include "inc/Bytes.h"
#include "context/Geometry.h"
#include "context/RunContext.h"

namespace zeftran {

// The 42-byte payload of record 84.
struct ThreadParameters {
    static constexpr size_t kSize = 42;

    uint16_t flags = 0;  // bit 0 and bit 1: hand; bit 1: inward
    float depth = 0.0f;
    float firstIncrement = 0.0f;
    float secondIncrement = 0.0f;
    float threadsPerUnit = 0.0f;
    float infeedAngle = 0.0f;
    uint16_t repeatCount = 0;
    uint16_t startInteger = 0;
    float firstPullBack = 0.0f;
    float secondPullBack = 0.0f;

    static ThreadParameters read(ByteView p);
};

// Writes the THRDSQ statement. The first coordinate of a point runs along
// the thread, the second is the radius.
void writeThread(RunContext& ctx, const ThreadParameters& parameters, const Vec3f& start,
                 const Vec3f& end);

// Record 84 with its payload read and size-checked: reads the start point and
// the records up to the end marker, then writes THRDSQ. False when a
// follow-on record is malformed; nothing is written then.
bool translateThread(RunContext& ctx, ByteView payload);

}  // namespace zeftran
