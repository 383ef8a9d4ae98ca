// The options of one translation and the modal output state kept beside them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "context/Geometry.h"

namespace zeftran {

// Every option of a run. Flags are 0 or 1. Nothing in the engine changes them.
struct TranslatorOptions {
    std::string inputPath;
    std::string outputPath;
    double feedAngleLimit = 360.0;
    double rapidAngleLimit = 360.0;
    int32_t worldCoordinates = 0;
    int32_t outputMatrix = 0;
    int32_t toolVectors = 0;
    int32_t quadrantMoves = 0;
    int32_t rowStatements = 0;
    int32_t rapidLevels = 0;
    int32_t warnOverwrite = 0;
    int32_t feedAfterRapid = 0;
    int32_t toolPreselect = 0;
    int32_t forceDialog = 0;
    int32_t operationInfo = 0;
    int32_t toolInfo = 0;
    int32_t cviewInfo = 0;
    int32_t eventOutput = 0;
    int32_t debugComments = 0;
    int32_t latheRoughingCycle = 0;
    int32_t decimalPrecision = 6;
    int32_t vectorPrecision = 10;
    // Where no temporary file can be made or renamed beside an existing APT
    // file, write it in place rather than refuse the run.
    int32_t writeInPlace = 0;
};

// Output state that lives as long as the program (one run per start). Only
// `mcsMatrix` is reset by a run.
struct ModalState {
    int32_t multaxState = 2;      // 0 OFF, 1 ON written last; 2 none yet
    int32_t units = 0;            // 0 inch, 1 millimetre
    int32_t feedRateMode = 0;     // 0 per minute, 1 per revolution
    int32_t rapidLevelState = 0;  // 0 none yet, 1 RAPD0/, 2 RAPD1/
    float feedRate = 2.0f;
    float secondFeedRate = 1.0f;
    float lastFeedWritten = -1.0f;  // -1.0 means none written
    Vec3f defaultToolAxis{0.0f, 0.0f, 1.0f};
    McsMatrix mcsMatrix = McsMatrix::identity();
    Vec3f axisFocusPoint{0.0f, 0.0f, 0.0f};
    Vec3f axisFocusDirection{0.0f, 0.0f, 1.0f};
    int32_t axisFocusActive = 0;
    std::vector<std::string> deferredTexts;  // record 213 texts for the next tool change
    int32_t cycleParameterForm = 1;          // 0 after record 81, 1 after record 83
};

}  // namespace zeftran
