// Aligned buffers of the primitives' allocator for set-up code: running out
// of memory there is a fatal stop, so the audio paths never meet a null
// buffer.
#ifndef VELKARN_AUDIO_ALIGNEDFLOATS_H
#define VELKARN_AUDIO_ALIGNEDFLOATS_H

#include <cstdint>

float* allocateFloats(std::int64_t count);                 // contents undefined
float* allocateZeroedFloats(std::int64_t count);
std::uint8_t* allocateBytes(std::int64_t count);           // null for count 0
void releaseAligned(void* block);                          // null is ignored

// For code that meets running out of memory itself: null when count <= 0
// or the heap has no room. The blocks go back through releaseAligned.
float* tryAllocateFloats(std::int32_t count);                // contents undefined
std::int32_t* tryAllocateInts(std::int32_t count);           // contents undefined
std::uint8_t* tryAllocateBytes(std::int32_t count);          // contents undefined

#endif
