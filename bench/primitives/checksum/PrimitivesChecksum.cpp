// Output hashes of the speed-tuned primitives on the benchmarks' inputs, per
// build: the real FFT (the time scaler's pair and the scope's Perm, every
// normalisation), the DFT of any length, the linear and super-sampling
// resize (the deck-strip stretch's two calls among them) and the float and
// byte copies. Equal lines from a tree before and after a speed change mean
// every output bit stayed as it was.
//
//   primitives_checksum            every case, one line each
//   primitives_checksum --summary  one hash per build and group
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "primitives.h"

namespace {

// 64-bit FNV-1a over bytes.
class Hash {
public:
    // FNV-1a: each byte is XORed into the value, then the value is multiplied by the 64-bit FNV
    // prime, so both the bytes and their order decide the result.
    void add(const void* data, std::size_t bytes) {
        const auto* p = static_cast<const uint8_t*>(data);
        for (std::size_t i = 0; i < bytes; ++i) {
            value_ ^= p[i];
            // Unsigned arithmetic, so the multiply wraps modulo 2^64 by definition.
            value_ *= 0x100000001B3ull;
        }
    }
    // Hashes the four bytes of a returned status in native byte order, so a changed return code
    // changes the line just as a changed output would.
    void add(int32_t v) { add(&v, sizeof v); }
    uint64_t value() const { return value_; }

private:
    // The FNV-1a offset basis; assigning a fresh Hash is how a group's hash restarts.
    uint64_t value_ = 0xCBF29CE484222325ull;
};

// The benchmarks' signal: fixed-seed uniform noise in [-1, 1).
std::vector<float> noise(int64_t n, unsigned seed = 7) {
    // Eight values more than asked for, so outputs and inputs have room past n (the CCS form needs
    // n + 2 floats), and that tail is hashed too.
    std::vector<float> v(static_cast<std::size_t>(n + 8));
    // mt19937 gives the same sequence everywhere, but uniform_real_distribution may differ between
    // standard libraries, so compare lines only from builds made with the same library.
    std::mt19937 generator(seed);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    for (float& x : v) x = uniform(generator);
    return v;
}

std::vector<uint8_t> randomImage(int32_t width, int32_t height) {
    // Four bytes per pixel; the cast to size_t comes before the multiply, so width * height * 4 is
    // not computed in int.
    std::vector<uint8_t> image(static_cast<std::size_t>(width) * height * 4);
    std::mt19937 random(7);
    // The generator yields 32-bit values; the cast keeps only the low byte.
    for (auto& byte : image) byte = static_cast<uint8_t>(random());
    return image;
}

// Feeds every case's hash into a group hash; summary mode prints only one line per group, full
// mode one line per case.
struct Report {
    bool summary = false;
    const char* build = "";
    std::string group;
    Hash groupHash;

    void print(const std::string& name, const Hash& h) const {
        // Build padded to 8 columns, case name to 44, hash as 16 hex digits, so the lines of two
        // runs can be diffed column for column.
        std::printf("%-8s %-44s %016llx\n", build, name.c_str(), static_cast<unsigned long long>(h.value()));
    }
    void line(const std::string& name, const Hash& h) {
        // Adds the raw bytes of the case's Hash, whose only field is its value, so the group hash
        // depends on every case's hash and their order.
        groupHash.add(&h, sizeof h);
        if (!summary) print(name, h);
    }
    void startGroup(const char* name) {
        group = name;
        groupHash = Hash();
    }
    void endGroup() {
        // In full mode the cases were already printed one by one, so nothing is added here.
        if (summary) print(group, groupHash);
    }
};

// A work buffer of the size an entry asked for, 64-byte aligned; none for 0.
struct FreeBytes {
    // std::free matches std::aligned_alloc.
    void operator()(uint8_t* bytes) const { std::free(bytes); }
};
using WorkBuffer = std::unique_ptr<uint8_t, FreeBytes>;
WorkBuffer workBuffer(int32_t size) {
    if (size <= 0) return nullptr;
    // aligned_alloc wants a size that is a multiple of the alignment, so the size is rounded up:
    // 100 bytes become 128, 64 stay 64.
    return WorkBuffer(static_cast<uint8_t*>(std::aligned_alloc(64, (static_cast<std::size_t>(size) + 63) / 64 * 64)));
}

// Each transform case below is run once with each of these normalisations.
const int32_t kFlags[] = {fftDivideForwardByN, fftDivideInverseByN, fftDivideBySqrtN, fftNoDivision};

void realFft(Report& r) {
    r.startGroup("real FFT (orders 0-20, 4 flags)");
    // Orders 0 to 20 give lengths from 1 to 1,048,576.
    for (int32_t order = 0; order <= 20; ++order) {
        const int64_t n = int64_t{1} << order;
        const std::vector<float> x = noise(n);
        // A second seed gives the standalone inverse a CCS input that is not the forward result of
        // x.
        const std::vector<float> ccsIn = noise(n + 2, 11);
        for (const int32_t flag : kFlags) {
            RealFftSpec_32f* spec = nullptr;
            Hash h;
            // The init status is hashed as well, so a change in which order and flag are accepted
            // shows.
            h.add(zaviFFTInitAlloc_R_32f(&spec, order, flag, 0));
            int32_t size = 0;
            zaviFFTGetBufSize_R_32f(spec, &size);
            const WorkBuffer work = workBuffer(size);
            uint8_t* buffer = work.get();
            std::vector<float> perm(n + 8), ccs(n + 8), back(n + 8), inv(n + 8);
            h.add(zaviFFTFwd_RToPerm_32f(x.data(), perm.data(), spec, buffer));
            h.add(zaviFFTFwd_RToCCS_32f(x.data(), ccs.data(), spec, buffer));
            // The inverse takes the forward call's own CCS output, as the time scaler's pair does.
            h.add(zaviFFTInv_CCSToR_32f(ccs.data(), back.data(), spec, buffer));  // the pair
            // The same inverse without a caller buffer, so the path taken with a null buffer is
            // checked as well.
            h.add(zaviFFTInv_CCSToR_32f(ccsIn.data(), inv.data(), spec, nullptr));
            // All n + 8 floats of each array are hashed, 4 bytes each, so a write past the
            // transform's extent changes the hash.
            for (const auto* v : {&perm, &ccs, &back, &inv}) h.add(v->data(), v->size() * 4);
            r.line("fft order " + std::to_string(order) + " flag " + std::to_string(flag), h);
            zaviFFTFree_R_32f(spec);
        }
    }
    r.endGroup();
}

void dftLength(Report& r, int32_t length, int32_t flag) {
    const std::vector<float> x = noise(length);
    RealDftSpec_32f* spec = nullptr;
    Hash h;
    h.add(zaviDFTInitAlloc_R_32f(&spec, length, flag, 0));
    int32_t size = 0;
    zaviDFTGetBufSize_R_32f(spec, &size);
    const WorkBuffer work = workBuffer(size);
    uint8_t* buffer = work.get();
    std::vector<float> y(static_cast<std::size_t>(length) + 8), z(static_cast<std::size_t>(length) + 8);
    h.add(zaviDFTFwd_RToPerm_32f(x.data(), y.data(), spec, buffer));
    // Same transform with a null buffer; both outputs are hashed, so each path must keep its bits
    // on its own.
    h.add(zaviDFTFwd_RToPerm_32f(x.data(), z.data(), spec, nullptr));
    h.add(y.data(), y.size() * 4);
    h.add(z.data(), z.size() * 4);
    r.line("dft " + std::to_string(length) + " flag " + std::to_string(flag), h);
    zaviDFTFree_R_32f(spec);
}

void dft(Report& r) {
    r.startGroup("DFT benchmark lengths, 4 flags");
    // The lengths DftBenchmark times, with all four flags.
    for (const int32_t length : {179, 1000, 1764, 2001, 44100, 65537})
        for (const int32_t flag : kFlags) dftLength(r, length, flag);
    r.endGroup();
    r.startGroup("DFT lengths 1-4096 and more, divide fwd");
    // Every length from 1 to 4096, then longer lengths, with one flag only.
    for (int32_t length = 1; length <= 4096; ++length) dftLength(r, length, fftDivideForwardByN);
    for (const int32_t length : {4410, 8820, 11025, 22050, 48000, 88200, 96000, 100000})
        dftLength(r, length, fftDivideForwardByN);
    r.endGroup();
}

struct Sizes {
    int32_t srcWidth, srcHeight, dstWidth, dstHeight;
};

// calls 2: the image class's stretch (elements 0-2, then 1-3 one byte on).
Hash resize(Sizes s, int32_t interpolation, int calls, double xFactor, double yFactor) {
    const std::vector<uint8_t> src = randomImage(s.srcWidth, s.srcHeight);
    // Filled with 0xA5 so bytes no call writes show in the hash; the 4 spare bytes hold the second
    // call's output, which starts one byte further on.
    std::vector<uint8_t> dst(static_cast<std::size_t>(s.dstWidth) * s.dstHeight * 4 + 4, 0xA5);
    Hash h;
    // With calls == 2 the second call reads and writes one byte further on, overwriting most of
    // the first call's output; the final bytes mix both.
    for (int byte = 0; byte < calls; ++byte) {
        // Source size, row step of width * 4 bytes, the whole source as the region, destination
        // step and size, then the factors and the interpolation; each call's status is hashed.
        h.add(zuzuZivere_8d_OZ4O(src.data() + byte, {s.srcWidth, s.srcHeight}, s.srcWidth * 4,
                                 {0, 0, s.srcWidth, s.srcHeight}, dst.data() + byte, s.dstWidth * 4,
                                 {s.dstWidth, s.dstHeight}, xFactor, yFactor, interpolation));
    }
    // The whole destination, its 4 spare bytes included.
    h.add(dst.data(), dst.size());
    return h;
}

void resizes(Report& r) {
    r.startGroup("linear resize");
    const Sizes linear[] = {
        {800, 60, 1000, 60},    // the deck strip
        {1000, 650, 500, 325},  // halving
        {1000, 650, 2000, 1300}, {800, 60, 600, 60},  {801, 61, 1003, 61}, {640, 40, 1280, 40},
        {1000, 60, 333, 60},     {37, 5, 101, 5},     {2, 2, 9, 9},        {3, 60, 1000, 60},
        {1200, 900, 600, 450},   {800, 60, 1000, 90}, {333, 77, 1000, 77},
    };
    for (const Sizes& s : linear) {
        // Factors come from the sizes: 800x60 to 1000x60 gives 1.25 and 1.0.
        const double xf = static_cast<double>(s.dstWidth) / s.srcWidth;
        const double yf = static_cast<double>(s.dstHeight) / s.srcHeight;
        const std::string name = std::to_string(s.srcWidth) + "x" + std::to_string(s.srcHeight) + "->" +
                                 std::to_string(s.dstWidth) + "x" + std::to_string(s.dstHeight);
        // Each size runs linear with two calls and with one, then cubic, Lanczos and nearest with
        // one call.
        r.line("linear 2 calls " + name, resize(s, resizeInterpolationLinear, 2, xf, yf));
        r.line("linear 1 call " + name, resize(s, resizeInterpolationLinear, 1, xf, yf));
        r.line("cubic 1 call " + name, resize(s, resizeInterpolationCubic, 1, xf, yf));
        r.line("lanczos 1 call " + name, resize(s, resizeInterpolationLanczos, 1, xf, yf));
        r.line("nearest 1 call " + name, resize(s, resizeInterpolationNearest, 1, xf, yf));
    }
    r.endGroup();
    r.startGroup("super-sampling");
    // Truncates factor * size after a 1e-7 nudge, so a product that should be whole but lands a
    // hair below, say 299.99999999 for 300, does not come out one short.
    auto reduced = [](int32_t size, double factor) { return static_cast<int32_t>(factor * size + 1e-7); };
    for (const double f : {0.5, 1.0 / 3, 0.4, 0.25, 0.7}) {
        // The 1200x900 source shrunk by the same factor on both axes: 0.25 gives 300x225.
        const Sizes s{1200, 900, reduced(1200, f), reduced(900, f)};
        for (int calls : {1, 2})
            r.line("super " + std::to_string(calls) + " call 1200x900 by " + std::to_string(f),
                   resize(s, resizeInterpolationSuperSampling, calls, f, f));
    }
    r.endGroup();
}

bool copies(Report& r) {
    r.startGroup("float and byte copies");
    // One arena with the source and destination at many relative offsets.
    const int64_t arena = 1 << 20;
    std::vector<float> src = noise(arena);
    // (arena + 64) floats, 4 bytes each: a multiple of 64 bytes, with room for the largest offset
    // and the hashed tail past each copy.
    float* dstArena = static_cast<float*>(std::aligned_alloc(64, (arena + 64) * 4));
    bool equal = true;
    for (const int32_t len : {1, 3, 15, 16, 17, 64, 255, 1024, 4095, 4096, 4100, 16384, 65536, 100003, 262144}) {
        Hash h;
        for (int32_t srcOffset : {0, 1, 3, 4}) {
            for (int32_t dstOffset : {0, 1, 2, 7, 8, 1031}) {
                // Skips pairs that would run past the arena; the listed lengths and offsets all
                // fit, so the guard only matters if longer lengths are added.
                if (len + dstOffset > arena || len + srcOffset > arena) continue;
                // Refilled with 0x5A before each copy, so a byte the copy skips cannot keep the
                // previous copy's value and pass.
                std::memset(dstArena, 0x5A, (arena + 64) * 4);
                h.add(dezoRide_32d(src.data() + srcOffset, dstArena + dstOffset, len));
                // Beside the hash, each copy is compared with its source; one mismatch makes
                // copies() return false and main exit with 1.
                equal = equal && std::memcmp(src.data() + srcOffset, dstArena + dstOffset, len * 4) == 0;
                // Hashes 16 floats past the copy's end, so a write beyond len changes the line.
                h.add(dstArena, (len + dstOffset + 16) * 4);
                std::memset(dstArena, 0x5A, (arena + 64) * 4);
                const auto* bytes = reinterpret_cast<const uint8_t*>(src.data());
                auto* dstBytes = reinterpret_cast<uint8_t*>(dstArena);
                // The byte copy reads the same noise as bytes; here the offsets count bytes, so an
                // offset of 1 starts one byte off a float boundary.
                h.add(zaviCopy_8u(bytes + srcOffset, dstBytes + dstOffset, len));
                equal = equal && std::memcmp(bytes + srcOffset, dstBytes + dstOffset, len) == 0;
                // 64 bytes past the copied ones are hashed.
                h.add(dstArena, len + dstOffset + 64);
            }
        }
        r.line("copy len " + std::to_string(len), h);
    }
    std::free(dstArena);
    // Printed in summary mode too, since it does not go through Report::line.
    if (!equal) std::printf("%-8s copies DIFFER FROM THEIR SOURCE\n", r.build);
    r.endGroup();
    return equal;
}

}  // namespace

int main(int argc, char** argv) {
    Report r;
    // Summary mode is on if any argument equals "--summary"; other arguments are ignored.
    for (int a = 1; a < argc; ++a) r.summary = r.summary || std::string(argv[a]) == "--summary";
    // The processor classes that select builds 1 to 4.
    const int32_t classes[] = {0, 5, 6, 8};
    const char* names[] = {"generic", "sse", "sse2", "sse3"};
    bool failed = false;
    for (int b = 0; b < 4; ++b) {
        // Forces each build in turn; if one cannot be selected the program exits at once with 1,
        // and later builds are not run.
        if (InitCpuDispatchFor(classes[b]) != primitiveStatusOk) {
            std::printf("%s: cannot select\n", names[b]);
            return 1;
        }
        r.build = names[b];
        realFft(r);
        dft(r);
        resizes(r);
        // A failed copy check does not stop the loop; the remaining builds still print their
        // lines.
        if (!copies(r)) failed = true;
    }
    return failed ? 1 : 0;
}
