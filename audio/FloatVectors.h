// The primitives' vector entries as the audio engine and the parts above it
// call them: one inline helper per entry, named for what it does, whose
// failed status is logged as "Primitives trouble in file <caller>, line
// <caller's line>: <status text>" (reportPrimitiveError, with the caller's
// place from CallSite). Each returns true for status 0, false
// otherwise (warnings included), and writes what its entry writes. The
// entries keep their library names (primitives.h); an entry without a
// helper of its own goes through checkPrimitive.
//
// A helper compiles to the entry's call and the report's test, so the audio
// callbacks and the per-block paths use them as well.
#ifndef VELKARN_AUDIO_FLOATVECTORS_H
#define VELKARN_AUDIO_FLOATVECTORS_H

#include "framework/Reporters.h"
#include "primitives.h"

#include <cstdint>

// The place a helper is called from: as a default argument, current() is
// evaluated at the call. (std::source_location would do, but the clang of
// the fuzzing build cannot compile the standard library's one.)
struct CallSite {
    const char* file;
    int line;
    static constexpr CallSite current(const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
        return {file, line};
    }
};

// Logs a failed status as from the caller's place.
inline bool checkPrimitive(PrimitiveStatus status, CallSite at = CallSite::current()) {
    return reportPrimitiveError(status, at.file, at.line);
}

// ---- Fill and move ---------------------------------------------------------

// to[0 .. count) = +0.0
inline bool zeroFloats(float* to, std::int32_t count, CallSite at = CallSite::current()) {
    return checkPrimitive(zaviZero_32f(to, count), at);
}

// to[0 .. count) = value
inline bool fillFloats(float value, float* to, std::int32_t count, CallSite at = CallSite::current()) {
    return checkPrimitive(zaviSet_32f(value, to, count), at);
}

// to[i] = from[i]; overlapping ranges as memmove.
inline bool copyFloats(const float* from, float* to, std::int32_t count, CallSite at = CallSite::current()) {
    return checkPrimitive(dezoRide_32d(from, to, count), at);
}

// values[0 .. count) in reverse order.
inline bool reverseFloats(float* values, std::int32_t count, CallSite at = CallSite::current()) {
    return checkPrimitive(zaviFlip_32f_I(values, count), at);
}

// to[i] = start + step * i
inline bool rampFloats(float* to, std::int32_t count, float start, float step, CallSite at = CallSite::current()) {
    return checkPrimitive(zaviVectorRamp_32f(to, count, start, step), at);
}

// Uniform values between low and high; *seed carries the generator on.
inline bool fillRandom(float* to, std::int32_t count, float low, float high, std::uint32_t* seed,
                       CallSite at = CallSite::current()) {
    return checkPrimitive(zaviRandUniform_Direct_32f(to, count, low, high, seed), at);
}

// ---- Arithmetic ------------------------------------------------------------

// to[i] += from[i]
inline bool addFloats(const float* from, float* to, std::int32_t count, CallSite at = CallSite::current()) {
    return checkPrimitive(zaviAdd_32f_I(from, to, count), at);
}

// values[i] += value
inline bool offsetFloats(float value, float* values, std::int32_t count, CallSite at = CallSite::current()) {
    return checkPrimitive(zaviAddC_32f_I(value, values, count), at);
}

// to[i] = from[i] + value
inline bool copyOffset(const float* from, float value, float* to, std::int32_t count,
                       CallSite at = CallSite::current()) {
    return checkPrimitive(zaviAddC_32f(from, value, to, count), at);
}

// to[i] = first[i] * second[i]
inline bool multiplyFloats(const float* first, const float* second, float* to, std::int32_t count,
                           CallSite at = CallSite::current()) {
    return checkPrimitive(zaviMul_32f(first, second, to, count), at);
}

// values[i] *= factors[i]
inline bool multiplyFloats(const float* factors, float* values, std::int32_t count,
                           CallSite at = CallSite::current()) {
    return checkPrimitive(zaviMul_32f_I(factors, values, count), at);
}

// values[i] *= factor
inline bool scaleFloats(float factor, float* values, std::int32_t count, CallSite at = CallSite::current()) {
    return checkPrimitive(zaviMulC_32f_I(factor, values, count), at);
}

// to[i] = from[i] * factor
inline bool copyScaled(const float* from, float factor, float* to, std::int32_t count,
                       CallSite at = CallSite::current()) {
    return checkPrimitive(zaviMulC_32f(from, factor, to, count), at);
}

// to[i] = |from[i]|
inline bool copyAbsolute(const float* from, float* to, std::int32_t count, CallSite at = CallSite::current()) {
    return checkPrimitive(zaviAbs_32f(from, to, count), at);
}

// values[i] = ln(values[i]); a zero or negative value gives status 7 or 8,
// logged, with every value still written.
inline bool logFloats(float* values, std::int32_t count, CallSite at = CallSite::current()) {
    return checkPrimitive(zaviLn_32f_I(values, count), at);
}

// Every value not above level (NaN included) becomes level.
inline bool raiseFloatsTo(float* values, std::int32_t count, float level, CallSite at = CallSite::current()) {
    return checkPrimitive(zaviThreshold_LT_32f_I(values, count, level), at);
}

// ---- Statistics --------------------------------------------------------------

inline bool findMaximum(const float* values, std::int32_t count, float* maximum, CallSite at = CallSite::current()) {
    return checkPrimitive(zaviMax_32f(values, count, maximum), at);
}

inline bool findMinimum(const float* values, std::int32_t count, float* minimum, CallSite at = CallSite::current()) {
    return checkPrimitive(zaviMin_32f(values, count, minimum), at);
}

// The largest value and the index of its first occurrence.
inline bool findMaximumAt(const float* values, std::int32_t count, float* maximum, std::int32_t* index,
                          CallSite at = CallSite::current()) {
    return checkPrimitive(zaviMaxIndx_32f(values, count, maximum, index), at);
}

// The smallest value and the index of its first occurrence.
inline bool findMinimumAt(const float* values, std::int32_t count, float* minimum, std::int32_t* index,
                          CallSite at = CallSite::current()) {
    return checkPrimitive(zaviMinIndx_32f(values, count, minimum, index), at);
}

inline bool findMinMax(const float* values, std::int32_t count, float* minimum, float* maximum,
                       CallSite at = CallSite::current()) {
    return checkPrimitive(zaviMinMax_32f(values, count, minimum, maximum), at);
}

// hint 1 sums fast, any other accurately (see zaviSum_32f).
inline bool sumFloats(const float* values, std::int32_t count, float* sum, std::int32_t hint,
                      CallSite at = CallSite::current()) {
    return checkPrimitive(zaviSum_32f(values, count, sum, hint), at);
}

// ---- Windows, spectra and filters ------------------------------------------------

// values multiplied in place by the window.
inline bool applyBartlettWindow(float* values, std::int32_t count, CallSite at = CallSite::current()) {
    return checkPrimitive(zaviWinBartlett_32f_I(values, count), at);
}

inline bool applyHannWindow(float* values, std::int32_t count, CallSite at = CallSite::current()) {
    return checkPrimitive(zaviWinHann_32f_I(values, count), at);
}

// A Perm spectrum of count floats expanded into count complex values.
inline bool expandPermSpectrum(const float* perm, Complex32f* to, std::int32_t count,
                               CallSite at = CallSite::current()) {
    return checkPrimitive(zaviConjPerm_32fc(perm, to, count), at);
}

inline bool complexMagnitudes(const Complex32f* from, float* to, std::int32_t count,
                              CallSite at = CallSite::current()) {
    return checkPrimitive(zaviMagnitude_32fc(from, to, count), at);
}

inline bool cartesianToPolar(const Complex32f* from, float* magnitude, float* phase, std::int32_t count,
                             CallSite at = CallSite::current()) {
    return checkPrimitive(zaviCartToPolar_32fc(from, magnitude, phase, count), at);
}

inline bool polarToCartesian(const float* magnitude, const float* phase, Complex32f* to, std::int32_t count,
                             CallSite at = CallSite::current()) {
    return checkPrimitive(zaviPolarToCart_32fc(magnitude, phase, to, count), at);
}

// to[0 .. lags): the unnormalised autocorrelation of from[0 .. count).
inline bool autoCorrelate(const float* from, std::int32_t count, float* to, std::int32_t lags,
                          CallSite at = CallSite::current()) {
    return checkPrimitive(zaviAutoCorr_32f(from, count, to, lags), at);
}

// count values through a direct-form FIR filter with its delay line.
inline bool filterFir(const float* from, float* to, std::int32_t count, const float* taps, std::int32_t tapCount,
                      float* delayLine, std::int32_t* delayIndex, CallSite at = CallSite::current()) {
    return checkPrimitive(zaviFIR_Direct_32f(from, to, count, taps, tapCount, delayLine, delayIndex), at);
}

#endif
