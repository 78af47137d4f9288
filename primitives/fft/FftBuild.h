// One build's table builders, plan set-up and large-order passes, over the
// lanes of FftCore.h. Each FftCore<Build>.cpp defines the build's named
// routines from these templates with VELKARN_DEFINE_FFT_BUILD.
//
// Include this header only after the build's target pragma.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstring>

#include "primitives/core/AlignedMemory.h"
#include "primitives/fft/FftCore.h"

namespace primitives::fftcore {

// Static table builders and the large-order passes of one build, over the build's Ops; initTables
// picks a plan for order m and fills the spec's tables, and Large<Inverse>::run must be given the
// same plan, since run takes its branches from the plan alone and reads only the tables initTables
// built for those branches.
template <class Ops>
struct BuildCore {
    // True for every build but the generic one; it makes splitTable start at k = 1 and lay its
    // pairs out in blocks of four.
    static constexpr bool kSimdLayout = Ops::kBuild != buildGeneric;

    // count is in floats, so 4 bytes each; a count of zero or less, or a size above
    // kMaxBlockBytes, gives null before anything reaches vaduRivuro_8v or the int32_t cast.
    static float* allocFloats(int64_t count) {
        if (count <= 0 || 4 * count > kMaxBlockBytes) return nullptr;
        return reinterpret_cast<float*>(generic::vaduRivuro_8v(static_cast<int32_t>(4 * count)));
    }

    // ---- Tables -----------------------------------------------------------

    static float* quarterSineTable(int32_t order) {
        // Entries 0 .. n/4 hold sin(2 pi i / n), so n/4 + 1 of them; for order 4 that is 5
        // entries.
        const int64_t n = int64_t{1} << order;
        float* table = allocFloats(n / 4 + 1);
        if (table == nullptr) return nullptr;
        const double step = 2.0 * M_PI / static_cast<double>(n);
        // Past n/8 the same value is taken as the cosine of the complementary angle, so each std
        // call sees an angle of at most pi/4; for n = 16, entry 3 is cos(pi/8).
        for (int64_t i = 0; i <= n / 4; ++i) {
            table[i] = static_cast<float>(i <= n / 8 ? std::sin(static_cast<double>(i) * step)
                                                     : std::cos(static_cast<double>(n / 4 - i) * step));
        }
        return table;
    }

    static int32_t* bitReverseIndexTable(int32_t m) {
        // One entry when m is below 2, otherwise 2^(m-2) + 1; for m = 4 that is 5 entries, the
        // last of them 0.
        const int64_t count = m < 2 ? 1 : (int64_t{1} << (m - 2)) + 1;
        auto* table = reinterpret_cast<int32_t*>(generic::vaduRivuro_8v(static_cast<int32_t>(4 * count)));
        if (table == nullptr) return nullptr;
        table[0] = 0;
        // Writes every entry but the last, overwriting the 0 stored just above; for m below 2 the
        // loop does not run and the single entry stays 0.
        for (int64_t k = 0; k + 1 < count; ++k) table[k] = 2 * reverseBits(k, m - 2);
        // The final entry is set to 0 even though the loop could have reached it.
        table[count - 1] = 0;
        return table;
    }

    // The size comes from radixTableFloats(a), and the table is filled only when allocation
    // succeeded; on failure the caller gets null.
    static float* radixTable(int32_t a, const float* sine, int32_t sineOrder) {
        float* table = allocFloats(radixTableFloats(a));
        if (table != nullptr) fillRadixTable(table, a, sine, sineOrder);
        return table;
    }

    // Pairs of t(k) = 2 pi k / N for the real recombination: first(q(N/4-k))
    // and second(q(k)) from the table q of the same order.
    template <class First, class Second>
    static float* splitTable(int32_t order, const float* sine, First first, Second second) {
        // n/4 pairs from a sine table of the same order: sine[quarter - k] is cos(2 pi k / N) and
        // sine[k] is sin(2 pi k / N), with k at most quarter, so every index stays inside that
        // table's n/4 + 1 entries. For order below 2, quarter is 0 and allocFloats returns null.
        const int64_t n = int64_t{1} << order, quarter = n / 4;
        float* table = allocFloats(2 * quarter);
        if (table == nullptr) return nullptr;
        for (int64_t i = 0; i < quarter; ++i) {
            // Generic: k = i in consecutive pairs; SIMD: k = i + 1 in groups of four.
            const int64_t k = kSimdLayout ? i + 1 : i;
            const double c = sine[quarter - k], s = sine[k];
            // SIMD layout: pair i goes to block i / 4 of 8 floats, first value in slot i % 4 and
            // second in slot 4 more; for i = 5 that is floats 9 and 13.
            const int64_t a = kSimdLayout ? (i / 4) * 8 + i % 4 : 2 * i;
            const int64_t b = kSimdLayout ? a + 4 : a + 1;
            table[a] = static_cast<float>(first(c));
            table[b] = static_cast<float>(second(s));
        }
        return table;
    }

    // (0.5 cos t, 0.5 - 0.5 sin t); on the generic build, pair 0 is t = 0 and so (0.5, 0.5).
    static float* forwardSplitWeights(int32_t order, const float* sine) {
        return splitTable(order, sine, [](double c) { return 0.5 * c; }, [](double s) { return 0.5 - 0.5 * s; });
    }

    // (cos t, -sin t), i.e. the twiddle exp(-i t).
    static float* inverseSplitTwiddles(int32_t order, const float* sine) {
        return splitTable(order, sine, [](double c) { return c; }, [](double s) { return -s; });
    }

    // Two-level combining twiddles of order k: 2^k / 4 pairs (cos, -sin).
    static float* largeOrderTwiddles(int32_t k, const float* sine, int32_t s) {
        // Covers only exponents below 2^k / 4; twoLevel reaches the other quarter by rotating
        // these entries by -i, so the table must be built for the same k that twoLevel is given as
        // its transform order.
        const int64_t count = std::max<int64_t>((int64_t{1} << k) / 4, 1);
        float* table = allocFloats(2 * count);
        if (table == nullptr) return nullptr;
        for (int64_t i = 0; i < count; ++i) twiddleFromTable(sine, s, k, i, table[2 * i], table[2 * i + 1]);
        return table;
    }

    // Block twiddles of a level of order k with 2^l rows, row by row:
    // entry [r * 2^(k-l) + col] = w^(rev_l(r) * col), w = exp(-2 pi i / 2^k).
    static float* blockTwiddles(int32_t k, int32_t l, const float* sine, int32_t s) {
        // 2^k pairs in all: 2^l rows of 2^(k-l) columns.
        const int64_t total = int64_t{1} << k, columns = int64_t{1} << (k - l);
        float* table = allocFloats(2 * total);
        if (table == nullptr) return nullptr;
        for (int64_t r = 0; r < (int64_t{1} << l); ++r) {
            const int64_t rr = reverseBits(r, l);
            float* row = table + 2 * r * columns;
            for (int64_t col = 0; col < columns; ++col) {
                // Masking with total - 1 reduces the exponent modulo 2^k, since total is a power
                // of two; for k = 4 an exponent of 18 becomes 2.
                twiddleFromTable(sine, s, k, (rr * col) & (total - 1), row[2 * col], row[2 * col + 1]);
            }
        }
        return table;
    }

    // The multi-level plan from the level of order k at depth d; returns 0 or
    // -9. Tables stay in the spec on failure; its release frees them.
    static int32_t buildLevels(RealFftSpec* spec, int32_t k, int32_t depth, const float* sine, int32_t s,
                               const LargeOrderPlan& plan, int32_t& radixOrder) {
        // The branches below must match the ones level() takes for the same k and depth, because
        // each branch builds exactly the tables its counterpart reads.
        const int32_t level = plan.levelOrder[k];
        const int32_t rest = k - level;
        int64_t work = 0;
        if (plan.blockOrder == nullptr) {
            // Rows of this order run as plain leaves, so the shared radix table only has to reach
            // rest.
            if (rest <= plan.leafLimit) {
                radixOrder = rest;
            } else if (depth < 2 && plan.levelOrder[rest] != 0) {
                if (buildLevels(spec, rest, depth + 1, sine, s, plan, radixOrder) != 0) return primitiveStatusAllocationFailed;
            } else {
                // The rows run through twoLevel, whose leaves have order leafLimit; only this
                // deepest level stores largeOrderTwiddles, so one slot suffices.
                spec->largeOrderTwiddles = largeOrderTwiddles(rest, sine, s);
                if (spec->largeOrderTwiddles == nullptr) return primitiveStatusAllocationFailed;
                radixOrder = plan.leafLimit;
            }
            // The column passes of a plan without block orders read this per-depth table of order
            // level.
            spec->levelTwiddles[depth] = radixTable(level, sine, s);
            if (spec->levelTwiddles[depth] == nullptr) return primitiveStatusAllocationFailed;
            // Columns go through the buffer at most 4 at a time, each of 2^level pairs of 8 bytes:
            // 32 * 2^level bytes.
            work = 32 * (int64_t{1} << level);
        } else {
            // Here level() recurses on the same condition; otherwise its rows run as leaves of
            // order rest, even above leafLimit.
            if (rest > plan.leafLimit && depth < 2) {
                if (buildLevels(spec, rest, depth + 1, sine, s, plan, radixOrder) != 0) return primitiveStatusAllocationFailed;
            } else {
                // Takes the maximum instead of assigning because a deeper call may already have
                // raised radixOrder.
                radixOrder = std::max(radixOrder, rest);
            }
            // The column passes read the leaf's radix table, so it must reach
            // every column order too.
            radixOrder = std::max(radixOrder, level);
            // A column strip holds 2^(blockOrder[k] - level) columns of 2^level pairs, so
            // 2^blockOrder[k] pairs of 8 bytes.
            work = 8 * (int64_t{1} << plan.blockOrder[k]);
        }
        // Built at every depth, for both kinds of plan.
        spec->levelBlockTwiddles[depth] = blockTwiddles(k, level, sine, s);
        if (spec->levelBlockTwiddles[depth] == nullptr) return primitiveStatusAllocationFailed;
        // Keeps the largest need over all depths; initTables sets the field to 0 before the first
        // call.
        spec->workBufferBytes = static_cast<int32_t>(std::max<int64_t>(spec->workBufferBytes, work));
        return primitiveStatusOk;
    }

    static int32_t initTables(RealFftSpec* spec, int32_t m, const float* sine, int32_t sineOrder,
                              const LargeOrderPlan& plan) {
        // Built before any sine table of its own exists, so this early return leaves nothing of
        // initTables' own to hand back.
        spec->bitReverseTable = bitReverseIndexTable(m);
        if (spec->bitReverseTable == nullptr) return primitiveStatusAllocationFailed;
        float* ownSine = nullptr;
        // Without a caller's table, one of order m is built here and used as the sine order for
        // every table below.
        if (sine == nullptr) {
            ownSine = quarterSineTable(m);
            if (ownSine == nullptr) return primitiveStatusAllocationFailed;
            sine = ownSine;
            sineOrder = m;
        }
        int32_t status = primitiveStatusOk;
        // Small orders need only the radix table; there is no level plan and no large-order table.
        if (m <= plan.leafLimit) {
            spec->radixTwiddles = radixTable(m, sine, sineOrder);
            if (spec->radixTwiddles == nullptr) status = primitiveStatusAllocationFailed;
            // The generic build asks for no work buffer; the others ask for 8 bytes a point plus
            // 16, so 528 bytes for m = 6.
            spec->workBufferBytes = Ops::kBuild == buildGeneric ? 0 : static_cast<int32_t>(8 * (int64_t{1} << m) + 16);
        } else {
            spec->workBufferBytes = 0;
            int32_t radixOrder = 0;
            // The same test as in run: with no block orders and no level for m, the whole
            // transform runs through twoLevel.
            if (plan.blockOrder == nullptr && plan.levelOrder[m] == 0) {
                spec->largeOrderTwiddles = largeOrderTwiddles(m, sine, sineOrder);
                if (spec->largeOrderTwiddles == nullptr) status = primitiveStatusAllocationFailed;
                radixOrder = plan.leafLimit;
            } else {
                status = buildLevels(spec, m, 0, sine, sineOrder, plan, radixOrder);
            }
            if (status == primitiveStatusOk) {
                // A single radix table serves every leaf and every block-plan column pass, so it
                // is sized to the largest order that buildLevels reported.
                spec->radixTwiddles = radixTable(radixOrder, sine, sineOrder);
                if (spec->radixTwiddles == nullptr) status = primitiveStatusAllocationFailed;
            }
            // bufferAddend is added only after every table has been built.
            if (status == primitiveStatusOk) spec->workBufferBytes += plan.bufferAddend;
        }
        // Handed to zoveZiva on every path, with null when the caller supplied the sine table.
        generic::zoveZiva(ownSine);
        return status;
    }

    // ---- Large orders -----------------------------------------------------

    template <bool Inverse>
    struct Large {
        using P = Passes<Ops, Inverse>;

        // The factor is passed by address only when rows are scaled; with null, radixPasses
        // receives no scale.
        static void leaf(float* row, int32_t order, const float* table, bool scaleRows, float factor) {
            P::radixPasses(row, order, table, scaleRows ? &factor : nullptr);
        }

        // 2^k points: 1024-point blocks, then radix-2 combining stages.
        static void twoLevel(const RealFftSpec* spec, float* data, int32_t k, int32_t blockOrder, bool scaleRows,
                             float factor) {
            // The blocks are transformed from the last one down to the first, each in place as
            // order blockOrder.
            const int64_t n = int64_t{1} << k, block = int64_t{1} << blockOrder;
            for (int64_t b = n - block; b >= 0; b -= block) leaf(data + 2 * b, blockOrder, spec->radixTwiddles, scaleRows, factor);
            const float* tw = spec->largeOrderTwiddles;
            const int64_t quarter = n / 4;
            // Radix-2 stages double the span from one block up to n/2; for n = 4096 with blocks of
            // 1024 the spans are 1024 and 2048.
            for (int64_t span = block; span < n; span *= 2) {
                // stride = n / (2 span) makes j * stride an exponent over n, from 0 to n/2 -
                // stride.
                const int64_t stride = n / (2 * span);
                for (int64_t base = 0; base < n; base += 2 * span) {
                    float* e = data + 2 * base;
                    float* o = e + 2 * span;
                    for (int64_t j = 0; j < span; ++j) {
                        const int64_t idx = j * stride;
                        float wr, wi;
                        // Exponents below n/4 come straight from the table, which holds only that
                        // quarter.
                        if (idx < quarter) {
                            wr = tw[2 * idx];
                            wi = tw[2 * idx + 1];
                        } else {  // times -i
                            // w^idx = w^(idx - n/4) times w^(n/4) = -i, and (a + ib)(-i) = b - ia;
                            // with span 2048 and stride 1, j from 1024 up takes this path.
                            wr = tw[2 * (idx - quarter) + 1];
                            wi = -tw[2 * (idx - quarter)];
                        }
                        // The inverse uses the conjugate twiddle.
                        if (Inverse) wi = -wi;
                        const float orr = o[2 * j], oi = o[2 * j + 1];
                        const float tr = orr * wr - oi * wi, ti = orr * wi + oi * wr;
                        const float er = e[2 * j], ei = e[2 * j + 1];
                        e[2 * j] = er + tr;
                        e[2 * j + 1] = ei + ti;
                        o[2 * j] = er - tr;
                        o[2 * j + 1] = ei - ti;
                    }
                }
            }
        }

        // The level of order k at depth d on bit-reversed data: rows, then
        // columns through the block buffer.
        static void level(const RealFftSpec* spec, float* data, int32_t k, int32_t depth, float* buffer,
                          const LargeOrderPlan& plan, bool scaleRows, float factor) {
            // rows = 2^l transforms of 2^rest points each, held row after row.
            const int32_t l = plan.levelOrder[k];
            const int32_t rest = k - l;
            const int64_t rows = int64_t{1} << l, columns = int64_t{1} << rest;
            for (int64_t r = 0; r < rows; ++r) {
                float* row = data + 2 * r * columns;
                // The choice of row transform mirrors buildLevels for the same k and depth;
                // twoLevel, in the last branch, needs the largeOrderTwiddles that buildLevels
                // stored for this rest.
                if (rest <= plan.leafLimit) {
                    leaf(row, rest, spec->radixTwiddles, scaleRows, factor);
                } else if (plan.blockOrder != nullptr) {
                    if (depth < 2)
                        level(spec, row, rest, depth + 1, buffer, plan, scaleRows, factor);
                    else
                        leaf(row, rest, spec->radixTwiddles, scaleRows, factor);
                } else if (depth < 2 && plan.levelOrder[rest] != 0) {
                    level(spec, row, rest, depth + 1, buffer, plan, scaleRows, factor);
                } else {
                    twoLevel(spec, row, rest, plan.leafLimit, scaleRows, factor);
                }
            }
            // Block plans run their columns from the shared radix table, which is why buildLevels
            // raises radixOrder to level.
            const float* columnTable = plan.blockOrder == nullptr ? spec->levelTwiddles[depth] : spec->radixTwiddles;
            const float* tw = spec->levelBlockTwiddles[depth];
            // Strip width: 4 columns, or 2^(blockOrder[k] - l), never more than the columns there
            // are; blockOrder[k] = 10 with l = 4 gives 64.
            const int64_t width =
                std::min(columns, plan.blockOrder == nullptr ? 4 : int64_t{1} << (plan.blockOrder[k] - l));
            for (int64_t c0 = 0; c0 < columns; c0 += width) {
                for (int64_t r = 0; r < rows; ++r) {
                    const float* in = data + 2 * (r * columns + c0);
                    // The block twiddle has the same index as the data point it multiplies.
                    const float* w = tw + 2 * (r * columns + c0);
                    for (int64_t c = 0; c < width; ++c) {
                        const float xr = in[2 * c], xi = in[2 * c + 1], wr = w[2 * c];
                        const float wi = Inverse ? -w[2 * c + 1] : w[2 * c + 1];
                        // The strip is transposed into the buffer column by column, so each
                        // column's rows lie next to each other for radixPasses; this takes width *
                        // rows pairs, the amount buildLevels counted as work.
                        buffer[2 * (c * rows + r)] = xr * wr - xi * wi;
                        buffer[2 * (c * rows + r) + 1] = xr * wi + xi * wr;
                    }
                }
                // Column passes never scale; any scaling is applied once, in the row leaves.
                for (int64_t c = 0; c < width; ++c) P::radixPasses(buffer + 2 * c * rows, l, columnTable, nullptr);
                // Results go back to the positions they were read from.
                for (int64_t r = 0; r < rows; ++r) {
                    float* out = data + 2 * (r * columns + c0);
                    for (int64_t c = 0; c < width; ++c) {
                        out[2 * c] = buffer[2 * (c * rows + r)];
                        out[2 * c + 1] = buffer[2 * (c * rows + r) + 1];
                    }
                }
            }
        }

        static void run(const RealFftSpec* spec, float* data, int32_t h, uint8_t* buffer, const LargeOrderPlan& plan) {
            // The direction's own flag decides whether leaves scale by scaleFactor.
            const bool scaleRows = Inverse ? spec->scaleInverse != 0 : spec->scaleForward != 0;
            const float factor = spec->scaleFactor;
            // Must take the same branch as initTables did for this order and plan; the buffer must
            // hold at least the spec's workBufferBytes, which buildLevels counted for level().
            if (plan.blockOrder == nullptr && plan.levelOrder[h] == 0) {
                twoLevel(spec, data, h, plan.leafLimit, scaleRows, factor);
            } else {
                level(spec, data, h, 0, reinterpret_cast<float*>(buffer), plan, scaleRows, factor);
            }
        }
    };
};

}  // namespace primitives::fftcore

// Defines the build's named routines over BuildCore<OPS>.
#define VELKARN_DEFINE_FFT_BUILD(suffix, OPS)                                                               \
    namespace primitives {                                                                                  \
    using Core_##suffix = fftcore::BuildCore<OPS>;                                                          \
    int32_t* buildBitReverseIndexTable_##suffix(int32_t m) { return Core_##suffix::bitReverseIndexTable(m); } \
    float* buildQuarterSineTable_##suffix(int32_t order) { return Core_##suffix::quarterSineTable(order); }  \
    float* buildRadixTwiddleTable_##suffix(int32_t a, const float* sine, int32_t sineOrder) {                \
        return Core_##suffix::radixTable(a, sine, sineOrder);                                               \
    }                                                                                                       \
    float* buildRealForwardSplitWeights_##suffix(int32_t order, const float* sine) {                        \
        return Core_##suffix::forwardSplitWeights(order, sine);                                             \
    }                                                                                                       \
    float* buildRealInverseSplitTwiddles_##suffix(int32_t order, const float* sine) {                       \
        return Core_##suffix::inverseSplitTwiddles(order, sine);                                            \
    }                                                                                                       \
    int32_t initFftTablesWithPlan_##suffix(RealFftSpec* spec, int32_t m, const float* sine,                \
                                           int32_t sineOrder, const LargeOrderPlan& plan) {                 \
        return Core_##suffix::initTables(spec, m, sine, sineOrder, plan);                                   \
    }                                                                                                       \
    int32_t initFftTables_##suffix(RealFftSpec* spec, int32_t m, const float* sine, int32_t sineOrder) {    \
        return Core_##suffix::initTables(spec, m, sine, sineOrder, largeOrderPlan(OPS::kBuild));            \
    }                                                                                                       \
    void fftBitReverseCopy_##suffix(const float* src, float* dst, int32_t n, const int32_t* table) {        \
        fftcore::bitReverseCopy(src, dst, n, table);                                                        \
    }                                                                                                       \
    void fftBitReverseInPlace_##suffix(float* data, int32_t n, const int32_t* table) {                      \
        fftcore::bitReverseInPlace(data, n, table);                                                         \
    }                                                                                                       \
    void fftLargeOrderWithPlan_##suffix(const RealFftSpec* spec, float* data, int32_t h, uint8_t* buffer,   \
                                        const LargeOrderPlan& plan, bool inverse) {                         \
        if (inverse)                                                                                        \
            Core_##suffix::Large<true>::run(spec, data, h, buffer, plan);                                   \
        else                                                                                                \
            Core_##suffix::Large<false>::run(spec, data, h, buffer, plan);                                  \
    }                                                                                                       \
    void fftLargeOrder_##suffix(const RealFftSpec* spec, float* data, int32_t h, uint8_t* buffer) {         \
        Core_##suffix::Large<false>::run(spec, data, h, buffer, largeOrderPlan(OPS::kBuild));               \
    }                                                                                                       \
    void ifftLargeOrder_##suffix(const RealFftSpec* spec, float* data, int32_t h, uint8_t* buffer) {        \
        Core_##suffix::Large<true>::run(spec, data, h, buffer, largeOrderPlan(OPS::kBuild));                \
    }                                                                                                       \
    void scaleFloatsInPlace_##suffix(float factor, float* data, int64_t count) {                            \
        fftcore::scale<OPS>(factor, data, count);                                                           \
    }                                                                                                       \
    }

// The radix passes, one-piece transforms and recombinations of the SIMD
// builds.
#define VELKARN_DEFINE_FFT_SIMD(suffix, OPS)                                                                 \
    namespace primitives {                                                                                   \
    namespace {                                                                                              \
    int32_t orderOf_##suffix(int32_t n) { return __builtin_ctz(static_cast<uint32_t>(n)); }                  \
    float* alignedWork_##suffix(uint8_t* buffer) { return reinterpret_cast<float*>(buffer); }                \
    }                                                                                                        \
    void fftRadixPasses_##suffix(float* data, int32_t n, const float* twiddles, uint8_t*, int32_t,           \
                                 const float* scale) {                                                       \
        fftcore::Passes<OPS, false>::radixPasses(data, orderOf_##suffix(n), twiddles, scale);                \
    }                                                                                                        \
    void ifftRadixPasses_##suffix(float* data, int32_t n, const float* twiddles, uint8_t*, int32_t,          \
                                  const float* scale) {                                                      \
        fftcore::Passes<OPS, true>::radixPasses(data, orderOf_##suffix(n), twiddles, scale);                 \
    }                                                                                                        \
    void fftMediumOrder_##suffix(const float* src, float* dst, int32_t n, const float* twiddles,             \
                                 const int32_t* bitReverse, uint8_t* buffer, const float* scale) {           \
        fftcore::Passes<OPS, false>::medium(src, dst, orderOf_##suffix(n), twiddles, bitReverse,             \
                                            alignedWork_##suffix(buffer), scale);                            \
    }                                                                                                        \
    void ifftMediumOrder_##suffix(const float* src, float* dst, int32_t n, const float* twiddles,            \
                                  const int32_t* bitReverse, uint8_t* buffer, const float* scale) {          \
        fftcore::Passes<OPS, true>::medium(src, dst, orderOf_##suffix(n), twiddles, bitReverse,              \
                                           alignedWork_##suffix(buffer), scale);                             \
    }                                                                                                        \
    void realFftRecombineForward_##suffix(float* data, int32_t n, const float* weights) {                    \
        fftcore::recombineForwardGroups<OPS>(data, n, weights);                                              \
    }                                                                                                        \
    void realFftRecombineInverse_##suffix(const float* src, float* dst, int32_t n, const float* twiddles) {  \
        fftcore::recombineInverseGroups<OPS>(src, dst, n, twiddles);                                         \
    }                                                                                                        \
    }
