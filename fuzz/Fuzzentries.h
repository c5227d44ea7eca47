// The entry of every fuzz target: one input in, the unit under test driven
// by it. libFuzzer calls them through LLVMFuzzerTestOneInput; the replay
// tests call them with the saved inputs and the seeds, built with the normal
// compiler. Each returns 0; a broken promise aborts (FUZZ_CHECK).
#pragma once

#include <cstddef>
#include <cstdint>

int FuzzReply(const uint8_t* data, size_t size);
int FuzzPoller(const uint8_t* data, size_t size);
int FuzzSimFrame(const uint8_t* data, size_t size);
int FuzzRegistry(const uint8_t* data, size_t size);
int FuzzVrk(const uint8_t* data, size_t size);
int FuzzCardholders(const uint8_t* data, size_t size);
int FuzzDirectory(const uint8_t* data, size_t size);
int FuzzVrkGrid(const uint8_t* data, size_t size);
int FuzzInvoke(const uint8_t* data, size_t size);

// libFuzzer's entry, defined by each target's unit when built for fuzzing.
#ifdef VARTEK_LIBFUZZER
#define VARTEK_FUZZ_ENTRY(fn)                                               \
    extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) \
    {                                                                       \
        return fn(data, size);                                              \
    }
#else
#define VARTEK_FUZZ_ENTRY(fn)
#endif
