// The output frame: view records 206 and 208, MCS and the frame transforms.
#pragma once

#include <cstdint>
#include <string_view>

#include "inc/Bytes.h"
#include "context/Geometry.h"
#include "context/RunContext.h"

namespace zeftran {

// The transforms take and return float triples and compute in double.
// Point: R·(p − o); vector: R·v. With the inverse of a view's matrix this
// gives world coordinates.
Vec3f toFrame(const Vec3f& value, const McsMatrix& matrix, bool isVector);
// Vector: x·r0 + y·r1 + z·r2; point: the same plus o.
Vec3f fromFrame(const Vec3f& value, const McsMatrix& matrix, bool isVector);
// Inverse of a rigid frame: the transposed axes and the origin −(R·o), each
// component multiplied by −1.0 (so a zero becomes −0.0).
McsMatrix invertFrame(const McsMatrix& matrix);
// A world vector in the axes of the last view as read, from the stored
// matrix (which is already the inverse under world coordinates).
Vec3f surfaceVectorToFrame(const Vec3f& vector, const McsMatrix& stored, bool worldCoordinates);

// Handles one view record: PPRINT/DEFCV lines with the view information,
// MCS, and the stored frame. Every line is deferred while deferOutput is set.
void applyView(RunContext& ctx, const McsMatrix& matrix, bool skip, bool withViewInfo,
               int viewNumber, std::string_view viewName);

// Twelve doubles, row by row, from `offset` of the payload.
McsMatrix readMatrix(ByteView payload, size_t offset);

// Records 206 and 208.
void translateViewRecord(RunContext& ctx, int type, ByteView payload);

}  // namespace zeftran
