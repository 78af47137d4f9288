#include "SignalTables.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "primitives/mp3/Mp3TransformLayout.h"

namespace primitives::mp3gen {
namespace {

constexpr long double kPi = 3.141592653589793238462643383279502884L;

int64_t roundScaled(long double value, int32_t bits) { return std::llroundl(std::ldexp(value, bits)); }

int64_t truncateScaled(long double value, int32_t bits) {
    return static_cast<int64_t>(std::truncl(std::ldexp(value, bits)));
}

int32_t toInt32(int64_t value, const char* what) {
    if (value < INT32_MIN || value > INT32_MAX) throw std::runtime_error(std::string(what) + " does not fit 32 bits");
    return static_cast<int32_t>(value);
}

class TableWriter {
public:
    explicit TableWriter(std::ostream& out) : out_(out) {}

    void ints(const char* type, const std::string& name, const std::vector<int64_t>& values, int32_t alignment = 0) {
        if (alignment > 0) out_ << "alignas(" << alignment << ") ";
        out_ << "const " << type << " " << name << "[" << values.size() << "] = {";
        for (std::size_t i = 0; i < values.size(); ++i) out_ << (i % 8 == 0 ? "\n    " : " ") << values[i] << ",";
        out_ << "\n};\n\n";
    }

    // Exact hexadecimal literals, so the compiled value is the double computed here.
    void doubles(const std::string& name, const std::vector<long double>& values) {
        out_ << "const double " << name << "[" << values.size() << "] = {";
        char text[64];
        for (std::size_t i = 0; i < values.size(); ++i) {
            std::snprintf(text, sizeof text, "%a", static_cast<double>(values[i]));
            out_ << (i % 4 == 0 ? "\n    " : " ") << text << ",";
        }
        out_ << "\n};\n\n";
    }

private:
    std::ostream& out_;
};

// The factors 1 / (2 cos((2k + 1) pi / 2N)), k < N/2, of the butterfly
// factorisation of the N-point DCT-II, for N = 32, 16, 8, 4, 2 one after the
// other.
std::vector<long double> dctButterflyFactors() {
    std::vector<long double> factors;
    for (int32_t n = 32; n >= 2; n /= 2) {
        for (int32_t k = 0; k < n / 2; ++k) factors.push_back(1 / (2 * std::cos((2 * k + 1) * kPi / (2.0L * n))));
    }
    return factors;
}

// The window taps of the SSE2-class windowing, by age a and group g of
// samples j = 4g..4g+3: six rows of four lanes. Row 0 holds the taps of
// samples j (none for sample 0, which is summed apart), row 2 those of the
// samples 32 - j that meet the same values (sample 16 in lane 0); rows 1 and
// 3 hold lanes 1 and 3 of rows 0 and 2 in lanes 0 and 2, as the 32 x 32 ->
// 64-bit products take them; rows 4 and 5 mark the negative taps of rows 0
// and 2 (all ones), for the sign corrections of those unsigned products.
std::vector<int64_t> synthesisTapGroups(const std::vector<int64_t>& taps) {
    std::vector<int64_t> groups;
    for (int32_t age = 0; age < 16; ++age) {
        const int32_t parity = age & 1;
        for (int32_t g = 0; g < 4; ++g) {
            int64_t direct[4];
            int64_t mirror[4];
            for (int32_t lane = 0; lane < 4; ++lane) {
                const int32_t j = 4 * g + lane;
                const int32_t partner = j == 0 ? 16 : 32 - j;
                // Both samples of the lane read place 16 parity + j.
                const int32_t place = 16 * parity + j;
                const auto reads = [&](int32_t sample) {
                    const mp3::SynthesisTapSource source = mp3::synthesisTapSource(parity, sample);
                    return source.sign == 0 || source.place == place;
                };
                if ((j != 0 && !reads(j)) || !reads(partner)) throw std::runtime_error("synthesis tap groups");
                direct[lane] = j == 0 ? 0 : taps[static_cast<std::size_t>(32 * age + j)];
                mirror[lane] = taps[static_cast<std::size_t>(32 * age + partner)];
            }
            for (const int64_t* row : {direct, mirror}) {
                groups.insert(groups.end(), row, row + 4);
                groups.insert(groups.end(), {row[1], 0, row[3], 0});
            }
            for (const int64_t* row : {direct, mirror}) {
                for (int32_t lane = 0; lane < 4; ++lane) groups.push_back(row[lane] < 0 ? -1 : 0);
            }
        }
    }
    return groups;
}

// Sample 0 meets window taps D_(32i) and D_(512-32i) = +-D_(32i) with slot
// ages i and 16 - i (i = 1..7): the sign that makes the folded tap of age
// 16 - i that of age i. The values of the two ages are summed with it and
// multiplied once.
std::vector<int64_t> sampleZeroPairSigns(const std::vector<int64_t>& taps) {
    std::vector<int64_t> signs;
    for (int32_t i = 1; i <= 7; ++i) {
        const int64_t near = taps[static_cast<std::size_t>(32 * i)];
        const int64_t far = taps[static_cast<std::size_t>(32 * (16 - i))];
        if (near == 0 || (far != near && far != -near)) throw std::runtime_error("sample 0 taps do not pair");
        signs.push_back(far == near ? 1 : -1);
    }
    return signs;
}

// The long windows of block types 0, 1 and 3 (row 2 holds type 0 again, for
// the long sub-bands of mixed blocks), as w_i with the sign of x_i folded in.
long double longWindow(int32_t blockType, int32_t i) {
    const long double sine36 = std::sin(kPi / 36 * (i + 0.5L));
    if (blockType == 1) {
        if (i < 18) return sine36;
        if (i < 24) return 1;
        if (i < 30) return std::sin(kPi / 12 * (i - 18 + 0.5L));
        return 0;
    }
    if (blockType == 3) {
        if (i < 6) return 0;
        if (i < 12) return std::sin(kPi / 12 * (i - 6 + 0.5L));
        if (i < 18) return 1;
        return sine36;
    }
    return sine36;
}

}  // namespace

std::vector<int32_t> heldSynthesisWindow(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot open " + path);
    std::vector<int64_t> fromFile;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        int32_t index = -1;
        std::string value;
        if (!(fields >> index >> value) || index != static_cast<int32_t>(fromFile.size())) {
            throw std::runtime_error(path + ": bad line " + std::to_string(fromFile.size() + 1));
        }
        char* end = nullptr;
        const long double d = std::strtold(value.c_str(), &end);
        if (*end != '\0') throw std::runtime_error(path + ": not a number: " + value);
        fromFile.push_back(roundScaled(d, 30));
    }
    if (fromFile.size() != 512) throw std::runtime_error(path + ": expected 512 values");
    if (fromFile[1] != -16384 || fromFile[256] != 1229422592) {
        throw std::runtime_error(path + ": D_1 or D_256 is not the expected Q30 value");
    }
    // D_0..D_256 and the mirror D_(512-i) = -D_i. Where the printed window
    // breaks the mirror (it does at a few taps), the whole printed window is held.
    std::vector<int32_t> held(512);
    bool mirrorHolds = true;
    for (int32_t i = 0; i <= 256; ++i) held[i] = static_cast<int32_t>(fromFile[i]);
    for (int32_t i = 1; i < 256; ++i) {
        held[512 - i] = -held[i];
        if (held[512 - i] != fromFile[512 - i]) mirrorHolds = false;
    }
    if (!mirrorHolds) {
        for (int32_t i = 0; i < 512; ++i) held[i] = static_cast<int32_t>(fromFile[i]);
    }
    return held;
}

std::string generateSignalTables(const std::string& dataDirectory) {
    std::ostringstream text;
    TableWriter out(text);
    text << "// Generated by the Layer III table generator from synth_window.txt and the\n"
            "// transforms' formulas. Do not edit.\n"
            "#include \"primitives/mp3/Mp3SignalTables.h\"\n\n"
            "namespace primitives::mp3 {\n\n";

    // Synthesis: the held window, and the same taps arranged [age][sample]
    // with the sign of the history value folded in.
    const std::vector<int32_t> window = heldSynthesisWindow(dataDirectory + "/synth_window.txt");
    out.ints("int32_t", "kSynthesisWindow", std::vector<int64_t>(window.begin(), window.end()));
    std::vector<int64_t> taps;
    for (int32_t age = 0; age < 16; ++age) {
        for (int32_t j = 0; j < 32; ++j) {
            taps.push_back(static_cast<int64_t>(mp3::synthesisTapSource(age & 1, j).sign) * window[j + 32 * age]);
        }
    }
    out.ints("int32_t", "kSynthesisTaps", taps);
    out.ints("int32_t", "kSynthesisTapGroups", synthesisTapGroups(taps), 16);
    out.ints("int32_t", "kSampleZeroPairSigns", sampleZeroPairSigns(taps));

    out.doubles("kDctButterflyFactors", dctButterflyFactors());
    for (int32_t n = 32; n >= 2; n /= 2) {
        std::vector<int64_t> q31;
        for (int32_t m = 0; m < n / 2; ++m) {
            for (int32_t k = 0; k < n / 2; ++k) {
                q31.push_back(toInt32(roundScaled(std::cos(kPi * (2 * m + 1) * (2 * k + 1) / (2.0L * n)), 31), "DCT constant"));
            }
        }
        out.ints("int32_t", "kDctOddRowsQ31_" + std::to_string(n), q31);
    }

    // Long inverse MDCT: the 18-point DCT-IV as a DCT-II of the inputs
    // scaled by cos(pi (2k + 1) / 72), split into its even half (a 9-point
    // DCT-II of the sums) and its odd half (a 9 x 9 matrix of the
    // differences); then the signed windows.
    std::vector<long double> prescale, even, odd;
    for (int32_t k = 0; k < 18; ++k) prescale.push_back(std::cos(kPi * (2 * k + 1) / 72));
    for (int32_t m = 0; m < 9; ++m) {
        for (int32_t k = 0; k < 9; ++k) {
            even.push_back(std::cos(kPi * m * (2 * k + 1) / 18));
            odd.push_back(std::cos(kPi * (2 * m + 1) * (2 * k + 1) / 36));
        }
    }
    const auto q31 = [](const std::vector<long double>& values) {
        std::vector<int64_t> out;
        for (long double v : values) out.push_back(std::min<int64_t>(roundScaled(v, 31), INT32_MAX));
        return out;
    };
    out.ints("int32_t", "kImdctPrescaleQ31", q31(prescale));
    out.doubles("kImdctPrescale", prescale);
    // The integer builds' long transform relies on these symmetries of the
    // Q31 constants: even row m meets inputs k and 8 - k with the same
    // constant, negated for odd m, and 0 at input 4 for odd m; the odd
    // rows' column 4 is one constant with signs.
    const auto evenQ31 = q31(even);
    const auto oddQ31 = q31(odd);
    for (int32_t m = 0; m < 9; ++m) {
        for (int32_t k = 0; k < 4; ++k) {
            const int64_t mirrored = (m & 1) == 0 ? evenQ31[9 * m + k] : -evenQ31[9 * m + k];
            if (evenQ31[9 * m + 8 - k] != mirrored) throw std::runtime_error("inverse MDCT even rows not symmetric");
        }
        if ((m & 1) != 0 && evenQ31[9 * m + 4] != 0) throw std::runtime_error("inverse MDCT even rows not symmetric");
        if (oddQ31[9 * m + 4] != oddQ31[4] && oddQ31[9 * m + 4] != -oddQ31[4]) {
            throw std::runtime_error("inverse MDCT odd column 4 not one constant");
        }
    }
    out.ints("int32_t", "kImdctEvenQ31", q31(even));
    out.doubles("kImdctEven", even);
    out.ints("int32_t", "kImdctOddQ31", q31(odd));
    out.doubles("kImdctOdd", odd);

    std::vector<int64_t> windowQ30;
    std::vector<long double> windowQuarter;
    for (int32_t type = 0; type < 4; ++type) {
        for (int32_t i = 0; i < 36; ++i) {
            const long double w = mp3::longImdctSource(i).sign * longWindow(type, i);
            windowQ30.push_back(roundScaled(w, 30));
            windowQuarter.push_back(w / 4);
        }
    }
    out.ints("int32_t", "kLongWindowQ30", windowQ30);
    out.doubles("kLongWindowQuarter", windowQuarter);

    // Short inverse MDCT: C_ik for i = 3..8, truncated toward zero, and W_i
    // rounded (integer builds); the full 12 x 6 matrix and the window divided
    // by 4 (double builds).
    std::vector<int64_t> shortQ31;
    for (int32_t i = 3; i <= 8; ++i) {
        for (int32_t k = 0; k < 6; ++k) {
            shortQ31.push_back(toInt32(truncateScaled(std::cos(kPi / 24 * (2 * i + 7) * (2 * k + 1)), 31), "C_ik"));
        }
    }
    out.ints("int32_t", "kShortImdctQ31", shortQ31);
    std::vector<long double> shortCos;
    for (int32_t i = 0; i < 12; ++i) {
        for (int32_t k = 0; k < 6; ++k) shortCos.push_back(std::cos(kPi / 24 * (2 * i + 7) * (2 * k + 1)));
    }
    out.doubles("kShortImdct", shortCos);
    std::vector<int64_t> shortWindowQ31;
    std::vector<long double> shortWindowQuarter;
    for (int32_t i = 0; i < 12; ++i) {
        const long double w = std::sin(kPi / 12 * (i + 0.5L));
        shortWindowQ31.push_back(toInt32(roundScaled(w, 31), "W_i"));
        shortWindowQuarter.push_back(w / 4);
    }
    out.ints("int32_t", "kShortWindowQ31", shortWindowQ31);
    out.doubles("kShortWindowQuarter", shortWindowQuarter);

    // Requantisation: |x|^(4/3) tables.
    std::vector<int64_t> small;
    for (int32_t k = 0; k < 4; ++k) {
        for (int32_t m = 0; m < 16; ++m) {
            const long double v = std::pow(static_cast<long double>(m), 4.0L / 3) * std::exp2(-k / 4.0L);
            small.push_back(m == 0 ? 0 : toInt32(roundScaled(v, m < 4 ? 28 : 25), "small power"));
        }
    }
    out.ints("int32_t", "kPowerSmall", small);
    std::vector<int64_t> medium;
    for (int32_t m = 16; m <= 128; ++m) {
        medium.push_back(toInt32(roundScaled(std::pow(static_cast<long double>(m), 4.0L / 3), m < 64 ? 23 : 21),
                                 "medium power"));
    }
    out.ints("int32_t", "kPowerMedium", medium);
    std::vector<int64_t> full;
    for (int32_t m = 0; m <= 8206; ++m) {
        const int64_t v = roundScaled(std::pow(static_cast<long double>(m), 4.0L / 3), 14);
        if (v > UINT32_MAX) throw std::runtime_error("power table entry does not fit 32 bits");
        full.push_back(v);
    }
    out.ints("uint32_t", "kPowerTable", full);

    text << "}  // namespace primitives::mp3\n";
    return text.str();
}

}  // namespace primitives::mp3gen
