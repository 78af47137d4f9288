// The real FFT transforms: statuses, known vectors, exact special signals,
// spectrum layouts, work buffers and results that must not depend on where
// the data lie.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "FftReference.h"
#include "FftTestSupport.h"
#include "TestHeap.h"
#include "primitives/fft/RealFftSpec.h"

namespace primitives::test {
namespace {

using Transform = PrimitiveStatus (*)(const float*, float*, const RealFftSpec_32f*, uint8_t*);

// One entry under test: its name for traces, the function, and whether it writes the CCS layout.
struct Entry {
    const char* name;
    Transform call;
    bool ccsOut;  // writes N + 2 floats
};
// Every per-entry loop runs these three. SpecialSignalsAreExact takes index 0 as the Perm entry
// and index 1 as the CCS entry, so the order matters.
const Entry kEntries[] = {
    {"RToPerm", zaviFFTFwd_RToPerm_32f, false},
    {"RToCCS", zaviFFTFwd_RToCCS_32f, true},
    {"CCSToR", zaviFFTInv_CCSToR_32f, false},
};

// Floats written for length n. CCS gives n + 2, except at n = 1, where it gives 2 (one real and
// one imaginary part); Perm and the inverse give n. For example, n = 8 through RToCCS gives 10.
int64_t outputFloats(const Entry& entry, int64_t n) { return entry.ccsOut ? (n == 1 ? 2 : n + 2) : n; }

// Parameterised by build; the instantiation at the end runs each test once per build.
class RealFftTransformTest : public PerBuildTest {};

// The six calls walk the checks in order. A null spec gives -8 even with valid arrays. A spec of
// the wrong kind gives -17 even when src and dst are null, so the kind is checked before the
// arrays. With a valid spec, a null src or dst gives -8.
TEST_P(RealFftTransformTest, StatusesInTheirOrderLeaveTheOutputUntouched) {
    for (int32_t order : {2, 6}) {
        FftSpec spec(order, fftDivideBySqrtN);
        ASSERT_EQ(spec.status(), 0);
        const int64_t n = int64_t{1} << order;
        // The source has n + 2 floats because CCSToR reads a full CCS spectrum.
        std::vector<float> src(static_cast<size_t>(n + 2), 0.5f);
        RealFftSpec dft{};
        // A zeroed record with kindTag set to 15, passed as a real FFT spec. Each entry must
        // reject it with -17.
        dft.kindTag = 15;
        const auto* other = reinterpret_cast<const RealFftSpec_32f*>(&dft);
        for (const Entry& entry : kEntries) {
            SCOPED_TRACE(testing::Message() << entry.name << ", order " << order);
            // Sized for the largest output, n + 2, so the canary check also covers what CCS would
            // write.
            std::vector<float> dst(static_cast<size_t>(n + 2), canary());
            EXPECT_EQ(entry.call(nullptr, dst.data(), nullptr, nullptr), -8);
            EXPECT_EQ(entry.call(src.data(), dst.data(), nullptr, nullptr), -8);
            EXPECT_EQ(entry.call(nullptr, nullptr, other, nullptr), -17);
            EXPECT_EQ(entry.call(src.data(), dst.data(), other, nullptr), -17);
            EXPECT_EQ(entry.call(nullptr, dst.data(), spec.get(), nullptr), -8);
            EXPECT_EQ(entry.call(src.data(), nullptr, spec.get(), nullptr), -8);
            // Compared by bits, so the check holds for any canary value, NaN included.
            for (float v : dst) EXPECT_EQ(bitsOf(v), bitsOf(canary()));
        }
    }
}

// With no buffer a transform allocates one only when the spec needs one; a
// failed allocation gives -9 and writes nothing.
TEST_P(RealFftTransformTest, AllocationFailureOfTheWorkBuffer) {
    // The orders cover specs whose bufferBytes may or may not be zero. The branch below picks the
    // expectation from the spec itself.
    for (int32_t order : {2, 4, 9, 11, 12, 14, 18}) {
        FftSpec spec(order, fftDivideInverseByN);
        ASSERT_EQ(spec.status(), 0);
        const int64_t n = int64_t{1} << order;
        const std::vector<float> src = uniformSignal(n + 2, 5);
        for (const Entry& entry : kEntries) {
            SCOPED_TRACE(testing::Message() << entry.name << ", order " << order);
            std::vector<float> dst(static_cast<size_t>(n + 2), canary());
            const int64_t live = TestHeap::liveBlocks();
            {
                // Inside this block, allocations from the test heap fail.
                ScopedAllocationFailure failure(1);
                const PrimitiveStatus status = entry.call(src.data(), dst.data(), spec.get(), nullptr);
                // A spec that needs a buffer must allocate one when none is passed. The failed
                // allocation then gives -9 and dst keeps its canaries. A spec needing no buffer
                // succeeds even though allocation would fail.
                if (spec.bufferBytes() > 0) {
                    EXPECT_EQ(status, -9);
                    for (float v : dst) EXPECT_EQ(bitsOf(v), bitsOf(canary()));
                } else {
                    EXPECT_EQ(status, 0);
                }
            }
            // Checked after the failure scope closes: in both branches, the call leaves no heap
            // block behind.
            EXPECT_EQ(TestHeap::liveBlocks(), live);
        }
    }
}

// The time scaler's pair: order 10, flag 2, its own buffer. It must not
// allocate: every allocation would fail, and none is asked for.
TEST_P(RealFftTransformTest, VocoderPairAllocatesNothing) {
    FftSpec spec(10, fftDivideInverseByN);
    ASSERT_EQ(spec.status(), 0);
    // A caller-owned buffer of exactly bufferBytes, passed to both calls.
    std::vector<uint8_t> buffer(static_cast<size_t>(spec.bufferBytes()));
    const std::vector<float> x = uniformSignal(1024, 9);
    // 1026 = N + 2 floats for the CCS spectrum of N = 1024.
    std::vector<float> spectrum(1026), y(1024);
    // With the failure scope renewed in each round, any allocation would make an ASSERT fail. The
    // request count confirms none was made.
    const int64_t before = TestHeap::requests();
    for (int round = 0; round < 3; ++round) {
        ScopedAllocationFailure failure(1);
        ASSERT_EQ(zaviFFTFwd_RToCCS_32f(x.data(), spectrum.data(), spec.get(), buffer.data()), 0);
        ASSERT_EQ(zaviFFTInv_CCSToR_32f(spectrum.data(), y.data(), spec.get(), buffer.data()), 0);
    }
    EXPECT_EQ(TestHeap::requests(), before);
    // With the inverse divided by N, the round trip returns x to within 1e-5.
    for (int i = 0; i < 1024; ++i) EXPECT_NEAR(y[i], x[i], 1e-5f);
}

// The known vectors of the layouts, kernels and entries.
TEST_P(RealFftTransformTest, KnownVectors) {
    struct Case {
        const char* entry;
        int32_t order, flag;
        std::vector<float> in, out;
    };
    const float a = 1, m = -1;
    // Worked example (order 2, input {1,2,3,4}): X0 = 10, X2 = 1-2+3-4 = -2, and X1 = 1 - 2i - 3 +
    // 4i = -2 + 2i. That gives Perm {X0, X2, Re X1, Im X1} = {10, -2, -2, 2}. The rows also fix
    // each flag. With flag 1, eight ones give 1 rather than 8. With flag 2, {4,0,2,0} inverts to
    // {3,1}, against {6,2} with flag 8. The {10,7,...,-7} and {5,99} rows show that the inverse
    // ignores the imaginary slots of DC and Nyquist.
    const std::vector<Case> cases = {
        // forward to Perm
        {"RToPerm", 0, 8, {2.5f}, {2.5f}},
        {"RToPerm", 0, 1, {2.5f}, {2.5f}},
        {"RToPerm", 1, 8, {3, 1}, {4, 2}},
        {"RToPerm", 2, 8, {1, 2, 3, 4}, {10, -2, -2, 2}},
        {"RToPerm", 3, 1, {1, 1, 1, 1, 1, 1, 1, 1}, {1, 0, 0, 0, 0, 0, 0, 0}},
        {"RToPerm", 3, 8, {1, 0, 0, 0, 0, 0, 0, 0}, {1, 1, 1, 0, 1, 0, 1, 0}},
        {"RToPerm", 3, 8, {2, 2, 2, 2, 2, 2, 2, 2}, {16, 0, 0, 0, 0, 0, 0, 0}},
        {"RToPerm", 3, 8, {a, m, a, m, a, m, a, m}, {0, 8, 0, 0, 0, 0, 0, 0}},
        {"RToPerm", 3, 2, {1, 2, 3, 4, 5, 6, 7, 8}, {36, -4, -4, 9.656854f, -4, 4, -4, 1.656854f}},
        // forward to CCS
        {"RToCCS", 0, 8, {3}, {3, 0}},
        {"RToCCS", 0, 4, {3}, {3, 0}},
        {"RToCCS", 1, 8, {3, 1}, {4, 0, 2, 0}},
        {"RToCCS", 2, 8, {1, 2, 3, 4}, {10, 0, -2, 2, -2, 0}},
        {"RToCCS", 3, 1, {1, 1, 1, 1, 1, 1, 1, 1}, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"RToCCS", 3, 8, {a, m, a, m, a, m, a, m}, {0, 0, 0, 0, 0, 0, 0, 0, 8, 0}},
        {"RToCCS", 3, 8, {2, 2, 2, 2, 2, 2, 2, 2}, {16, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        // inverse from CCS
        {"CCSToR", 0, 8, {5, 99}, {5}},
        {"CCSToR", 0, 2, {5, 99}, {5}},
        {"CCSToR", 1, 8, {4, 0, 2, 0}, {6, 2}},
        {"CCSToR", 1, 2, {4, 0, 2, 0}, {3, 1}},
        {"CCSToR", 2, 2, {10, 0, -2, 2, -2, 0}, {1, 2, 3, 4}},
        {"CCSToR", 2, 2, {10, 7, -2, 2, -2, -7}, {1, 2, 3, 4}},
        {"CCSToR", 3, 8, {0, 0, 0, 0, 0, 0, 0, 0, 1, 0}, {a, m, a, m, a, m, a, m}},
        {"CCSToR", 3, 8, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {1, 1, 1, 1, 1, 1, 1, 1}},
    };
    // Each case looks up its entry by name. The output has two spare canary floats, and the first
    // float past the expected length must stay untouched.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.entry << ", order " << c.order << ", flag " << c.flag);
        FftSpec spec(c.order, c.flag);
        ASSERT_EQ(spec.status(), 0);
        const Entry* entry = nullptr;
        // A name in the cases that is not in kEntries leaves entry null.
        for (const Entry& e : kEntries)
            if (std::strcmp(e.name, c.entry) == 0) entry = &e;
        std::vector<float> out(c.out.size() + 2, canary());
        ASSERT_EQ(entry->call(c.in.data(), out.data(), spec.get(), nullptr), 0);
        for (size_t i = 0; i < c.out.size(); ++i) EXPECT_NEAR(out[i], c.out[i], 1e-5f) << "element " << i;
        EXPECT_EQ(bitsOf(out[c.out.size()]), bitsOf(canary()));
    }
}

// Impulse, constant and alternating signals, and the spectra of a lone DC
// or Nyquist bin, come out exactly on every road.
TEST_P(RealFftTransformTest, SpecialSignalsAreExact) {
    for (int32_t order = 4; order <= kLargestTestedOrder; ++order) {
        SCOPED_TRACE(testing::Message() << "order " << order);
        const int64_t n = int64_t{1} << order;
        // Above order 20 only three runs remain: the Perm impulse, the CCS constant at order 21,
        // and the inverse of the Nyquist bin.
        const bool all = order <= 20;
        // With no division, every expected value is 0, 1, -1 or N, so the outputs can be compared
        // exactly.
        FftSpec spec(order, fftNoDivision);
        ASSERT_EQ(spec.status(), 0);
        std::vector<float> in(static_cast<size_t>(n + 2)), out(static_cast<size_t>(n + 2));
        // Fills the first n inputs and runs the entry. It then counts outputs that are not exactly
        // equal to expected(i) over outputFloats(entry, n) floats.
        auto forward = [&](const Entry& entry, auto signal, auto expected) {
            for (int64_t j = 0; j < n; ++j) in[j] = signal(j);
            ASSERT_EQ(entry.call(in.data(), out.data(), spec.get(), nullptr), 0);
            int64_t wrong = 0;
            for (int64_t i = 0; i < outputFloats(entry, n); ++i) wrong += out[i] != expected(i);
            EXPECT_EQ(wrong, 0) << entry.name;
        };
        const Entry& perm = kEntries[0];
        const Entry& ccs = kEntries[1];
        // Perm: element 1 is R(N/2), imaginary parts at odd positions from 3.
        auto impulse = [](int64_t j) { return j == 0 ? 1.0f : 0.0f; };
        auto constant = [](int64_t) { return 1.0f; };
        auto alternating = [](int64_t j) { return (j & 1) ? -1.0f : 1.0f; };
        const float fn = static_cast<float>(n);
        // An impulse makes every bin 1 + 0i. In Perm this puts 1 at position 1 (the Nyquist real)
        // and at every even position, with 0 in the odd imaginary slots from 3. For n = 16 the
        // ones sit at 0, 1, 2, 4, ..., 14.
        forward(perm, impulse, [](int64_t i) { return (i == 1 || i % 2 == 0) ? 1.0f : 0.0f; });
        if (all || order == 21) forward(ccs, constant, [fn](int64_t i) { return i == 0 ? fn : 0.0f; });
        if (all) {
            forward(perm, constant, [fn](int64_t i) { return i == 0 ? fn : 0.0f; });
            // The alternating signal has only the Nyquist bin, worth N, which Perm keeps at
            // position 1.
            forward(perm, alternating, [fn](int64_t i) { return i == 1 ? fn : 0.0f; });
            forward(ccs, impulse, [n](int64_t i) { return (i % 2 == 0) ? 1.0f : 0.0f; });
            // In CCS the Nyquist real part sits at float index n.
            forward(ccs, alternating, [fn, n](int64_t i) { return i == n ? fn : 0.0f; });
        }
        // The bin is given as a float index: 0 is the DC real part and n is the Nyquist real part,
        // which is complex bin n/2 (hence bin / 2 in the message). A lone DC of 1 inverts to all
        // ones; a lone Nyquist of 1 inverts to +1, -1 alternately.
        for (int64_t bin : {int64_t{0}, n}) {
            if (!all && bin == 0) continue;
            // Clears all n + 2 floats, so the lone bin is the only nonzero input.
            std::fill(in.begin(), in.end(), 0.0f);
            in[bin] = 1.0f;
            ASSERT_EQ(zaviFFTInv_CCSToR_32f(in.data(), out.data(), spec.get(), nullptr), 0);
            int64_t wrong = 0;
            for (int64_t j = 0; j < n; ++j) wrong += out[j] != (bin == 0 || j % 2 == 0 ? 1.0f : -1.0f);
            EXPECT_EQ(wrong, 0) << "inverse of bin " << bin / 2;
        }
    }
}

TEST_P(RealFftTransformTest, CcsLayout) {
    for (int32_t order : {0, 1, 2, 3, 4, 7, 10, 11, 12, 13, 16, 17, 18}) {
        SCOPED_TRACE(testing::Message() << "order " << order);
        const int64_t n = int64_t{1} << order;
        FftSpec spec(order, fftDivideForwardByN);
        ASSERT_EQ(spec.status(), 0);
        const std::vector<float> x = uniformSignal(n, 77);
        std::vector<float> ccs(static_cast<size_t>(n + 2), canary()), perm(static_cast<size_t>(n));
        ASSERT_EQ(zaviFFTFwd_RToCCS_32f(x.data(), ccs.data(), spec.get(), nullptr), 0);
        ASSERT_EQ(zaviFFTFwd_RToPerm_32f(x.data(), perm.data(), spec.get(), nullptr), 0);
        // The imaginary parts of bins 0 and N/2 are written as +0.0.
        EXPECT_EQ(bitsOf(ccs[1]), 0u);
        if (n > 1) {
            // For n > 1, CCS holds Perm's values with the Nyquist real moved from 1 to n.
            // Positions 2 to n-1 match exactly, and zeros fill positions 1 and n + 1. For n = 1,
            // only element 0 and the zero at 1 are checked.
            EXPECT_EQ(bitsOf(ccs[n + 1]), 0u);
            EXPECT_EQ(ccs[n], perm[1]);
            for (int64_t i = 2; i < n; ++i) ASSERT_EQ(ccs[i], perm[i]) << i;
        }
        EXPECT_EQ(ccs[0], perm[0]);

        // The inverse never reads elements 1 and N + 1.
        std::vector<float> clean(ccs), dirty(ccs);
        if (n > 1) {
            // Values far from zero go into the two slots the inverse must ignore. The output must
            // match the clean run bit for bit.
            dirty[1] = 1e30f;
            dirty[n + 1] = -3.5f;
        } else {
            // For n = 1 the layout is only two floats, so only element 1 is dirtied.
            dirty[1] = canary();
        }
        std::vector<float> a(static_cast<size_t>(n)), b(static_cast<size_t>(n));
        ASSERT_EQ(zaviFFTInv_CCSToR_32f(clean.data(), a.data(), spec.get(), nullptr), 0);
        ASSERT_EQ(zaviFFTInv_CCSToR_32f(dirty.data(), b.data(), spec.get(), nullptr), 0);
        EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * 4), 0);
    }
}

// Expected Perm is element 0 first, then pack's last element, then pack[1..n-2] shifted up by one.
// For example, n = 4 turns {1,2,3,4} into {1,4,2,3}. The in-place call must give the same result
// despite the overlap.
TEST(SpectrumOrders, PackToPermInPlaceEqualsOutOfPlace) {
    for (int64_t n : {1, 2, 4, 8, 16}) {
        std::vector<float> pack(static_cast<size_t>(n));
        for (int64_t i = 0; i < n; ++i) pack[i] = static_cast<float>(i + 1);
        std::vector<float> expected(static_cast<size_t>(n));
        expected[0] = pack[0];
        if (n > 1) {
            expected[1] = pack[n - 1];
            for (int64_t k = 1; k <= n - 2; ++k) expected[k + 1] = pack[k];
        }
        std::vector<float> out(static_cast<size_t>(n)), inPlace(pack);
        packToPerm(pack.data(), out.data(), n);
        packToPerm(inPlace.data(), inPlace.data(), n);
        EXPECT_EQ(out, expected) << n;
        EXPECT_EQ(inPlace, expected) << n;
    }
}

// Orders on every road of every build: kernels, the one-piece transform,
// the radix passes and the large-order plans.
const int32_t kRoadOrders[] = {0, 1, 2, 3, 4, 5, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};

// In place, misaligned arrays and every kind of buffer give the very bits of
// the plain call (separate aligned arrays, no buffer).
TEST_P(RealFftTransformTest, SameBitsWhereverTheDataLie) {
    for (int32_t order : kRoadOrders) {
        const int64_t n = int64_t{1} << order;
        // Odd orders use the sqrt(N) flag and even orders divide the inverse by N, so both
        // scalings reach every road.
        FftSpec spec(order, order % 2 ? fftDivideBySqrtN : fftDivideInverseByN);
        ASSERT_EQ(spec.status(), 0);
        const int64_t bytes = spec.bufferBytes();
        const std::vector<float> x = uniformSignal(n + 2, 31 + static_cast<uint32_t>(order));
        for (const Entry& entry : kEntries) {
            SCOPED_TRACE(testing::Message() << entry.name << ", order " << order);
            // Only the floats the entry writes are compared; the rest of plain is left as zeros.
            const size_t outBytes = static_cast<size_t>(outputFloats(entry, n)) * 4;
            std::vector<float> plain(static_cast<size_t>(n + 2));
            ASSERT_EQ(entry.call(x.data(), plain.data(), spec.get(), nullptr), 0);

            std::vector<float> inPlace(x);
            // Source and destination are the same array. The n + 2 copy of x leaves room for a CCS
            // output.
            ASSERT_EQ(entry.call(inPlace.data(), inPlace.data(), spec.get(), nullptr), 0);
            EXPECT_EQ(std::memcmp(inPlace.data(), plain.data(), outBytes), 0) << "in place";

            // Source and destination start at different offsets into their storage. For example,
            // shift 1 puts src one float in and dst three floats in. The n + 8 floats leave room
            // for either offset.
            for (int shift : {1, 2, 3}) {
                std::vector<float> src(static_cast<size_t>(n + 8)), dst(static_cast<size_t>(n + 8));
                std::memcpy(src.data() + shift, x.data(), static_cast<size_t>(n + 2) * 4);
                ASSERT_EQ(entry.call(src.data() + shift, dst.data() + 4 - shift, spec.get(), nullptr), 0);
                EXPECT_EQ(std::memcmp(dst.data() + 4 - shift, plain.data(), outBytes), 0) << "shift " << shift;
            }

            // The caller's buffer at each misalignment (some of them at the
            // largest orders), exactly workBufferBytes long and full of
            // garbage, with guard bytes after it.
            for (int offset = 0; offset < 16; offset += order <= 16 ? 1 : 5) {
                std::vector<uint8_t> storage(static_cast<size_t>(bytes + 64 + 32), 0xEE);
                const auto base = reinterpret_cast<uintptr_t>(storage.data());
                // This starts at the first 16-byte-aligned address in storage, plus the offset, so
                // offsets 0 to 15 reach every alignment modulo 16. The start is at most 30 bytes
                // in, which leaves at least 66 guard bytes after the buffer.
                uint8_t* buffer = storage.data() + ((16 - base % 16) % 16) + offset;
                std::vector<float> dst(static_cast<size_t>(n + 2));
                ASSERT_EQ(entry.call(x.data(), dst.data(), spec.get(), buffer), 0);
                EXPECT_EQ(std::memcmp(dst.data(), plain.data(), outBytes), 0) << "buffer offset " << offset;
                int64_t touched = 0;
                // Counts changed bytes from the buffer's end to the end of storage. A transform
                // writing past bufferBytes shows up here.
                for (uint8_t* p = buffer + bytes; p < storage.data() + storage.size(); ++p) touched += *p != 0xEE;
                EXPECT_EQ(touched, 0) << "guard bytes after the buffer, offset " << offset;
            }
        }
    }
}

TEST_P(RealFftTransformTest, FourThreadsShareOneSpec) {
    for (int32_t order : {3, 10, 13, 17}) {
        const int64_t n = int64_t{1} << order;
        FftSpec spec(order, fftDivideInverseByN);
        ASSERT_EQ(spec.status(), 0);
        const std::vector<float> x = uniformSignal(n, 404);
        std::vector<float> expected(static_cast<size_t>(n + 2));
        ASSERT_EQ(zaviFFTFwd_RToCCS_32f(x.data(), expected.data(), spec.get(), nullptr), 0);
        std::vector<std::vector<float>> results(4, std::vector<float>(static_cast<size_t>(n + 2)));
        std::vector<std::thread> threads;
        // The build is read on the test thread. Each worker selects it with ScopedBuildIndex, so
        // all four run the same build as the single-threaded expectation.
        const int32_t build = this->build();
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&, t] {
                ScopedBuildIndex index(build);
                // Each thread has its own work buffer, 16 bytes longer than needed, while the spec
                // is shared.
                std::vector<uint8_t> buffer(static_cast<size_t>(spec.bufferBytes()) + 16);
                std::vector<float> back(static_cast<size_t>(n));
                for (int round = 0; round < 5; ++round) {
                    // Statuses go unchecked here. After five forward and inverse rounds in each
                    // thread, every thread's last spectrum must equal the single-threaded one
                    // exactly.
                    zaviFFTFwd_RToCCS_32f(x.data(), results[t].data(), spec.get(), buffer.data());
                    zaviFFTInv_CCSToR_32f(results[t].data(), back.data(), spec.get(), buffer.data());
                }
            });
        }
        for (std::thread& thread : threads) thread.join();
        for (int t = 0; t < 4; ++t) EXPECT_EQ(results[t], expected) << "thread " << t << ", order " << order;
    }
}

// Forward then inverse gives x back (flags 2 and 4), or N x (flag 8).
TEST_P(RealFftTransformTest, RoundTrips) {
    const double eps = std::ldexp(1.0, -24);
    for (int32_t order = 0; order <= 20; ++order) {
        const int64_t n = int64_t{1} << order;
        const std::vector<float> x = uniformSignal(n, 600 + static_cast<uint32_t>(order));
        double peak = 0;
        for (float v : x) peak = std::max(peak, static_cast<double>(std::abs(v)));
        // The bound grows with the order. For example, order 10 with peak 1 gives 160 x 2^-24,
        // about 9.5e-6.
        const double bound = 16.0 * std::max(order, 1) * eps * peak;
        for (int32_t flag : {fftDivideInverseByN, fftDivideBySqrtN, fftNoDivision}) {
            SCOPED_TRACE(testing::Message() << "order " << order << ", flag " << flag);
            FftSpec spec(order, flag);
            ASSERT_EQ(spec.status(), 0);
            std::vector<float> spectrum(static_cast<size_t>(n + 2)), y(static_cast<size_t>(n));
            ASSERT_EQ(zaviFFTFwd_RToCCS_32f(x.data(), spectrum.data(), spec.get(), nullptr), 0);
            ASSERT_EQ(zaviFFTInv_CCSToR_32f(spectrum.data(), y.data(), spec.get(), nullptr), 0);
            // With no division the round trip returns N x, so both the error and the bound scale
            // by N.
            const double gain = flag == fftNoDivision ? static_cast<double>(n) : 1.0;
            double worst = 0;
            // gain * x[j] is formed in double, so the reference product adds no float rounding.
            for (int64_t j = 0; j < n; ++j) worst = std::max(worst, std::abs(y[j] - gain * x[j]));
            EXPECT_LE(worst, gain * bound);
        }
    }
}

// Below the large orders the inverse's scaling is its last step: each output
// is the unscaled output times the factor, bit for bit, whichever pass forms
// the product. 1/N is a power of two, exact anywhere; 1/sqrt(N) of an odd
// order is not. Orders from 4 (below, the kernels scale as they go) to the
// last of the one-piece and radix-pass roads of each build (the generic and
// SSE builds go large from order 12, the SSE2 build from 17).
TEST_P(RealFftTransformTest, InverseScalingIsTheLastProduct) {
    const int32_t lastOrder = build() <= buildSse ? 11 : build() == buildSse2 ? 16 : 17;
    for (int32_t order = 4; order <= lastOrder; ++order) {
        const int64_t n = int64_t{1} << order;
        for (int32_t flag : {fftDivideInverseByN, fftDivideBySqrtN}) {
            SCOPED_TRACE(testing::Message() << "order " << order << ", flag " << flag);
            FftSpec scaled(order, flag), plain(order, fftNoDivision);
            ASSERT_EQ(scaled.status(), 0);
            ASSERT_EQ(plain.status(), 0);
            // A random spectrum of n + 2 floats, including the DC and Nyquist imaginary slots that
            // the inverse ignores.
            std::vector<float> spectrum = uniformSignal(n + 2, 900 + static_cast<uint32_t>(order));
            std::vector<float> y(static_cast<size_t>(n)), unscaled(static_cast<size_t>(n));
            ASSERT_EQ(zaviFFTInv_CCSToR_32f(spectrum.data(), y.data(), scaled.get(), nullptr), 0);
            ASSERT_EQ(zaviFFTInv_CCSToR_32f(spectrum.data(), unscaled.data(), plain.get(), nullptr), 0);
            const double size = static_cast<double>(n);
            // The factor is rounded to float once. Each sample must then equal the float product
            // unscaled[j] * factor exactly; order 4 divided by N gives 1/16, for example.
            const auto factor = static_cast<float>(flag == fftDivideBySqrtN ? 1.0 / std::sqrt(size) : 1.0 / size);
            for (int64_t j = 0; j < n; ++j) ASSERT_EQ(y[j], unscaled[j] * factor) << "sample " << j;
        }
    }
}

// The scope's chain: forward to Perm, then the conjugate-symmetric expansion,
// against the full complex spectrum.
TEST_P(RealFftTransformTest, ScopeSpectrumChain) {
    for (int32_t order = 6; order <= 16; ++order) {
        SCOPED_TRACE(testing::Message() << "order " << order);
        const int64_t n = int64_t{1} << order;
        FftSpec spec(order, fftDivideForwardByN);
        ASSERT_EQ(spec.status(), 0);
        const std::vector<float> x = uniformSignal(n, 66);
        std::vector<float> perm(static_cast<size_t>(n));
        std::vector<Complex32f> full(static_cast<size_t>(n));
        ASSERT_EQ(zaviFFTFwd_RToPerm_32f(x.data(), perm.data(), spec.get(), nullptr), 0);
        // Expands the n Perm floats into n complex bins.
        ASSERT_EQ(zaviConjPerm_32fc(perm.data(), full.data(), static_cast<int32_t>(n)), 0);
        const std::vector<ComplexD> bins = referenceRealSpectrum(x.data(), n);
        std::vector<double> reference(static_cast<size_t>(2 * n));
        for (int64_t k = 0; k < n; ++k) {
            // Bins above n/2 are the conjugates of their mirrors. For example, with n = 64, bin 40
            // is conj(bins[24]).
            const ComplexD v = k <= n / 2 ? bins[k] : std::conj(bins[n - k]);
            reference[2 * k] = v.real();
            reference[2 * k + 1] = v.imag();
        }
        // The scale 1/n matches the forward division by N. checkTolerance returns an empty string
        // when the spectrum passes.
        EXPECT_EQ(checkTolerance(&full[0].re, reference, order, 1.0 / static_cast<double>(n)), "");
    }
}

INSTANTIATE_PER_BUILD_TEST_SUITE(RealFftTransformTest);

}  // namespace
}  // namespace primitives::test
