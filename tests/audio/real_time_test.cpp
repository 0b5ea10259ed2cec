// The render and network paths must not allocate: this binary counts heap allocations made by
// the current thread while a test asks for it.

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "audio/jitter_buffer.h"
#include "audio/signal_measure.h"
#include "audio/voice_chain.h"

namespace {

thread_local bool t_counting = false;
thread_local int t_allocations = 0;

void* allocate(std::size_t size) {
    if (t_counting) {
        ++t_allocations;
    }
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}

// Allocations made by `work` on this thread.
template <typename Work>
int allocationsIn(Work work) {
    t_allocations = 0;
    t_counting = true;
    work();
    t_counting = false;
    return t_allocations;
}

} // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace quillon {
namespace {

TEST(RealTime, CountingSeesAnAllocation) {
    static int* volatile escaped = nullptr; // keeps the compiler from eliding the pair
    EXPECT_EQ(allocationsIn([] { escaped = new int(1); }), 1);
    delete escaped;
}

TEST(RealTime, JitterBufferPushAndPullAllocateNothing) {
    JitterBuffer jb(false);
    const std::vector<float> block = signal::sine(440, 480);
    std::vector<float> out(1024);
    auto concealer = [](float* samples, int capacity) {
        std::fill(samples, samples + capacity, 0.1f);
        return capacity;
    };
    EXPECT_EQ(allocationsIn([&] {
                  int64_t now = 1'000'000;
                  for (int i = 0; i < 500; ++i, now += 10'000) {
                      if (i % 7 != 3) { // some losses, concealed
                          jb.push(block.data(), 480, now);
                      }
                      jb.pull(out.data(), i % 2 ? 480 : 1024, now, ConcealFn::of(concealer));
                      jb.padSilence(i % 50 == 0 ? 5000 : 0);
                  }
              }),
              0);
}

TEST(RealTime, VoiceChainProcessAllocatesNothingAcrossLooksAndBlockSizes) {
    VoiceChain chain;
    std::vector<float> samples = signal::sine(300, 4096);
    for (int block : {480, 64, 1000, 4096}) {
        for (VoiceLook look : VoiceLook::allCases()) {
            chain.apply({look, {3, -3, 6, 0, -6}, -2});
            EXPECT_EQ(allocationsIn([&] {
                          for (int i = 0; i < 40; ++i) {
                              chain.process(samples.data(), block);
                          }
                      }),
                      0)
                << look.rawValue() << " in blocks of " << block;
        }
    }
}

} // namespace
} // namespace quillon
