// The FFT core of the generic build: the same passes over four plain scalar
// lanes (compiled without vectorisation, see CMakeLists.txt).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "primitives/core/AlignedMemory.h"
#include "primitives/core/Dispatcher.h"
#include "primitives/fft/RealFftSpec.h"
#include "primitives/fft/FftBuild.h"

VELKARN_DEFINE_FFT_BUILD(generic, fftcore::ScalarOps<1>)

namespace primitives {

void fftRadixPasses_generic(float* data, int32_t n, const float* twiddles, const float* scale) {
    // For a power-of-two n the count of trailing zero bits is log2 n, the order the passes take; n
    // = 1024 gives 10. n must be positive, since the trailing-zero count of 0 is undefined.
    fftcore::Passes<fftcore::ScalarOps<1>, false>::radixPasses(data, __builtin_ctz(static_cast<uint32_t>(n)), twiddles,
                                                               scale);
}

void ifftRadixPasses_generic(float* data, int32_t n, const float* twiddles, const float* scale) {
    // Differs from the forward wrapper only in the true template argument, which selects the
    // inverse passes.
    fftcore::Passes<fftcore::ScalarOps<1>, true>::radixPasses(data, __builtin_ctz(static_cast<uint32_t>(n)), twiddles,
                                                              scale);
}

// Gives the shared pair recombination the signature that BuildRoutines::recombineForward expects;
// the inverse wrapper below does the same for recombineInverse.
void realFftRecombineForward_generic(float* data, int32_t n, const float* weights) {
    fftcore::recombineForwardPairs(data, n, weights);
}

void realFftRecombineInverse_generic(const float* src, float* dst, int32_t n, const float* twiddles) {
    fftcore::recombineInversePairs(src, dst, n, twiddles);
}

}  // namespace primitives
