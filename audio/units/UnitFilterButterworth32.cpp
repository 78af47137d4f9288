/*
 * Runs a cascade of second-order stages per channel along two paths. When the cutoff moves, every
 * stage's coefficients are recomputed per frame and each channel goes through runStages in scalar
 * code. When it holds steady, the stored coefficients and state are copied into SSE registers and
 * runSteady carries the left and right channels in lanes 0 and 1. currentCutoff_ records the
 * cutoff the stored coefficients belong to, so the fast path is taken only when a block asks for
 * exactly that value. setOrder and reset zero it, which forces a recompute. processInSeries fuses
 * two filters' steady passes into one loop.
 */
#include "audio/units/UnitFilterButterworth32.h"

#include "framework/Log.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <numbers>

UnitFilterButterworth32::UnitFilterButterworth32(const FormatAudio& format, std::int32_t type,
                                                 std::int32_t stages)
    : format_(format), type_(type) {
    if (type != lowPass && type != highPass) {
        fatalError("Filter type not implemented.", __FILE__, __LINE__);
    }
    if (format.channels != 1 && format.channels != 2) {
        fatalError("The filter does only mono or stereo.", __FILE__, __LINE__);
    }
    // b1_ is the middle feed-forward tap: +2 places the stage's double zero at Nyquist (low-pass),
    // -2 places it at DC (high-pass). s_ sets the matching sign of gamma in alpha.
    b1_ = type == lowPass ? 2.0f : -2.0f;
    s_ = type == lowPass ? -1.0f : 1.0f;
    // Example: at 48000 Hz, a 1000 Hz cutoff gives omega = 1000 x 2 pi / 48000, about 0.1309 rad.
    omegaPerHz_ = static_cast<float>(2.0 * std::numbers::pi / format.sampleRate);
    setOrder(stages);
}

void UnitFilterButterworth32::setOrder(std::int32_t stages) {
    if (stages < 1) fatalError("A filter must count at least one stage.", __FILE__, __LINE__);
    if (stages > maximumStages) {
        logMessage("Filter order too high: " + std::to_string(stages) + " stages.", __FILE__,
                   __LINE__);
        // A refused order keeps the previous stage count, coefficients and state untouched.
        return;
    }
    // An unchanged count returns here, so its state and coefficients survive.
    if (stages == stageCount_) return;
    stageCount_ = stages;
    const double n = stages;
    for (std::int32_t k = 1; k <= stages; ++k) {
        Stage& stage = stages_[static_cast<std::size_t>(k - 1)];
        stage = Stage{};
        // Example: for N = 2, poleSine is sin(pi / 8), about 0.383, for stage 1 and sin(3 pi / 8),
        // about 0.924, for stage 2.
        stage.poleSine = static_cast<float>(std::sin((2.0 * k - 1.0) * std::numbers::pi / (4.0 * n)));
    }
    // The rebuilt stages hold zero coefficients. A zero current cutoff makes any nonzero request
    // miss the steady path, so process computes real coefficients first.
    currentCutoff_ = 0.0f;
}

void UnitFilterButterworth32::setCoefficients(Stage& stage, float omega) const {
    // In double precision: at low cutoffs alpha of the low-pass and the
    // poles' distance from 1 are small differences of numbers near 1.
    const double w = omega;
    const double u = std::sin(w) * stage.poleSine;
    // With the recursion in runStages, a constant input to a low-pass settles where y (1 + 2 beta
    // - 2 gamma) = 8 alpha x, and 8 alpha equals 2 (0.5 + beta - gamma), so the DC gain is exactly
    // 1. The same holds for the high-pass at Nyquist with the signs flipped.
    const double beta = 0.5 * (1.0 - u) / (1.0 + u);
    const double gamma = (0.5 + beta) * std::cos(w);
    stage.beta = static_cast<float>(beta);
    stage.gamma = static_cast<float>(gamma);
    stage.alpha = static_cast<float>((0.5 + beta + s_ * gamma) * 0.25);
}

float UnitFilterButterworth32::runStages(std::int32_t channel, float x) {
    for (std::int32_t k = 0; k < stageCount_; ++k) {
        Stage& stage = stages_[static_cast<std::size_t>(k)];
        State& st = stage.state[channel];
        const float y =
            2.0f * (stage.alpha * (x + b1_ * st.x1 + st.x2) + stage.gamma * st.y1 - stage.beta * st.y2);
        st.x2 = st.x1;
        st.x1 = x;
        st.y2 = st.y1;
        st.y1 = y;
        x = y;
    }
    return x;
}

template <std::int32_t Stages, std::int32_t Filters>
void UnitFilterButterworth32::runSteady(UnitFilterButterworth32* const* filters, float* const* channels,
                                        std::int32_t start, std::int32_t n) {
    // Lane 0 the left (or only) channel, lane 1 the right. Each lane does
    // what runStages does, operation for operation, filter after filter.
    struct Lanes {
        __m128 alpha, beta, gamma, x1, x2, y1, y2;
    };
    // Coefficients and state are copied out of the members here and the state is written back at
    // the end. Blocks on the scalar path and this one can therefore alternate on one continuous
    // history.
    Lanes stage[Filters][Stages];
    __m128 b1[Filters];
    for (std::int32_t f = 0; f < Filters; ++f) {
        b1[f] = _mm_set1_ps(filters[f]->b1_);
        for (std::int32_t k = 0; k < Stages; ++k) {
            const Stage& from = filters[f]->stages_[static_cast<std::size_t>(k)];
            // Lanes 2 and 3 start at zero and are never stored. For a mono filter, lane 1 runs on
            // state[1], which the write-back below skips.
            stage[f][k] = {_mm_set1_ps(from.alpha), _mm_set1_ps(from.beta), _mm_set1_ps(from.gamma),
                           _mm_setr_ps(from.state[0].x1, from.state[1].x1, 0.0f, 0.0f),
                           _mm_setr_ps(from.state[0].x2, from.state[1].x2, 0.0f, 0.0f),
                           _mm_setr_ps(from.state[0].y1, from.state[1].y1, 0.0f, 0.0f),
                           _mm_setr_ps(from.state[0].y2, from.state[1].y2, 0.0f, 0.0f)};
        }
    }
    const __m128 two = _mm_set1_ps(2.0f);
    // The channel count is taken from the first filter only, so every filter passed in must share
    // it, as processInSeries checks.
    const std::int32_t channelCount = filters[0]->format_.channels;
    float* left = channels[0] + start;
    // For mono, right aliases left. Lane 1 then filters a copy of the same input, and its result
    // is overwritten by the left store.
    float* right = (channelCount == 2 ? channels[1] : channels[0]) + start;
    for (std::int32_t j = 0; j < n; ++j) {
        __m128 x = _mm_unpacklo_ps(_mm_load_ss(left + j), _mm_load_ss(right + j));
        // Unrolled, so that the states stay in registers.
#pragma GCC unroll 2
        for (std::int32_t f = 0; f < Filters; ++f) {
#pragma GCC unroll 8
            for (std::int32_t k = 0; k < Stages; ++k) {
                Lanes& st = stage[f][k];
                const __m128 input = _mm_add_ps(_mm_add_ps(x, _mm_mul_ps(b1[f], st.x1)), st.x2);
                const __m128 y = _mm_mul_ps(
                    two, _mm_sub_ps(_mm_add_ps(_mm_mul_ps(st.alpha, input), _mm_mul_ps(st.gamma, st.y1)),
                                    _mm_mul_ps(st.beta, st.y2)));
                st.x2 = st.x1;
                st.x1 = x;
                st.y2 = st.y1;
                st.y1 = y;
                x = y;
            }
        }
        // A mono filter stores the left lane last, over the right lane's
        // copy of the same frame.
        _mm_store_ss(right + j, _mm_shuffle_ps(x, x, _MM_SHUFFLE(1, 1, 1, 1)));
        _mm_store_ss(left + j, x);
    }
    for (std::int32_t f = 0; f < Filters; ++f) {
        for (std::int32_t k = 0; k < Stages; ++k) {
            Stage& to = filters[f]->stages_[static_cast<std::size_t>(k)];
            alignas(16) float lanes[4][4];
            _mm_store_ps(lanes[0], stage[f][k].x1);
            _mm_store_ps(lanes[1], stage[f][k].x2);
            _mm_store_ps(lanes[2], stage[f][k].y1);
            _mm_store_ps(lanes[3], stage[f][k].y2);
            // Only lanes of real channels are written back, leaving a mono filter's state[1]
            // untouched.
            for (int c = 0; c < channelCount; ++c) to.state[c] = {lanes[0][c], lanes[1][c], lanes[2][c], lanes[3][c]};
        }
    }
}

template <std::int32_t Filters>
void UnitFilterButterworth32::runSteadyStages(UnitFilterButterworth32* const* filters, float* const* channels,
                                              std::int32_t start, std::int32_t n) {
    // setOrder keeps the count within 1 to maximumStages, so the default case is reached only with
    // exactly 8 stages.
    switch (filters[0]->stageCount_) {
    case 1: runSteady<1, Filters>(filters, channels, start, n); break;
    case 2: runSteady<2, Filters>(filters, channels, start, n); break;
    case 3: runSteady<3, Filters>(filters, channels, start, n); break;
    case 4: runSteady<4, Filters>(filters, channels, start, n); break;
    case 5: runSteady<5, Filters>(filters, channels, start, n); break;
    case 6: runSteady<6, Filters>(filters, channels, start, n); break;
    case 7: runSteady<7, Filters>(filters, channels, start, n); break;
    default: runSteady<maximumStages, Filters>(filters, channels, start, n); break;
    }
}

void UnitFilterButterworth32::effectiveCutoffs(float& cutoffFrom, float& cutoffTo, std::int32_t n) const {
    // Worked example at 48000 Hz with n = 480: current 80 Hz and requested 5 Hz give a block from
    // 80 to max(5, 80 - 1, 1) = 79 Hz. The glide reaches 5 Hz after 75 such blocks.
    if (type_ == highPass && cutoffTo < glideBelowHz && cutoffTo < currentCutoff_) {
        // Pulled below the audible range (the filter being switched off):
        // glide down from where it is instead of jumping, which would
        // leave a thump of the state's energy.
        const float rate = static_cast<float>(format_.sampleRate);
        cutoffFrom = currentCutoff_;
        cutoffTo = std::max({cutoffTo, currentCutoff_ - static_cast<float>(n) * glideHzPerSecond / rate,
                             lowestHighPassHz});
    }
    if (type_ == highPass) {
        // The 1 Hz floor applies to every high-pass block, gliding or not.
        cutoffFrom = std::max(cutoffFrom, lowestHighPassHz);
        cutoffTo = std::max(cutoffTo, lowestHighPassHz);
    }
}

void UnitFilterButterworth32::processInSeries(UnitFilterButterworth32& first, float firstFrom, float firstTo,
                                              UnitFilterButterworth32& second, float secondFrom, float secondTo,
                                              float* const* channels, std::int32_t start, std::int32_t n) {
    if (n <= 0) return;
    float a = firstFrom, b = firstTo, c = secondFrom, d = secondTo;
    first.effectiveCutoffs(a, b, n);
    second.effectiveCutoffs(c, d, n);
    // Steadiness is judged on the effective cutoffs, so a high-pass still gliding never takes the
    // fused path.
    const bool steady = a == first.currentCutoff_ && b == first.currentCutoff_ && c == second.currentCutoff_ &&
                        d == second.currentCutoff_;
    // runSteady takes the stage count and channel count from the first filter, hence both must
    // match here.
    if (steady && first.stageCount_ == second.stageCount_ && first.format_.channels == second.format_.channels) {
        UnitFilterButterworth32* const both[] = {&first, &second};
        runSteadyStages<2>(both, channels, start, n);
        return;
    }
    // The raw cutoffs are passed on because process applies effectiveCutoffs itself. That method
    // is const, so it yields the same values again.
    first.process(channels, start, n, firstFrom, firstTo);
    second.process(channels, start, n, secondFrom, secondTo);
}

void UnitFilterButterworth32::process(float* const* channels, std::int32_t start, std::int32_t n,
                                      float cutoffFrom, float cutoffTo) {
    if (n <= 0) return;
    effectiveCutoffs(cutoffFrom, cutoffTo, n);
    const std::int32_t channelCount = format_.channels;
    if (cutoffFrom == currentCutoff_ && cutoffTo == currentCutoff_) {
        UnitFilterButterworth32* const self[] = {this};
        runSteadyStages<1>(self, channels, start, n);
        return;
    }
    const float omegaFrom = cutoffFrom * omegaPerHz_;
    const float omegaTo = cutoffTo * omegaPerHz_;
    // The step is 1 / (n - 1), so the last frame lands exactly on cutoffTo. With n = 1 the step is
    // 0 and the single frame runs at cutoffFrom.
    const float step = n > 1 ? 1.0f / static_cast<float>(n - 1) : 0.0f;
    for (std::int32_t j = 0; j < n; ++j) {
        const float a = static_cast<float>(j) * step;
        const float omega = omegaFrom * (1.0f - a) + omegaTo * a;
        // Each frame costs one sin and one cos per stage in double precision, which the steady
        // path avoids.
        for (std::int32_t k = 0; k < stageCount_; ++k) setCoefficients(stages_[static_cast<std::size_t>(k)], omega);
        for (std::int32_t c = 0; c < channelCount; ++c) {
            channels[c][start + j] = runStages(c, channels[c][start + j]);
        }
    }
    currentCutoff_ = cutoffTo;
    // With n > 1 the last frame already ran at omegaTo, and equal cutoffs mean the single frame
    // did too. Either way the stored coefficients already match currentCutoff_.
    if (n > 1 || cutoffFrom == cutoffTo) return;
    // One frame of a moving cutoff ran at its start value: store the end
    // value's coefficients for the blocks that follow.
    for (std::int32_t k = 0; k < stageCount_; ++k) setCoefficients(stages_[static_cast<std::size_t>(k)], omegaTo);
}

void UnitFilterButterworth32::reset() {
    // Both channels of all maximumStages stages are cleared, including stages beyond the current
    // count.
    for (Stage& stage : stages_) {
        stage.state[0] = State{};
        stage.state[1] = State{};
    }
    // An empty state leaves no energy to thump: the next cutoff applies at
    // once instead of gliding from one the filter had in another role.
    currentCutoff_ = 0.0f;
}
