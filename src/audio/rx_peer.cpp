#include "audio/rx_peer.h"

namespace quillon {

namespace {
constexpr size_t kStableHistory = 10;
constexpr double kStableSpreadUs = 1000.0;
} // namespace

RxPeer::RxPeer(std::string ip, std::string name, bool isLocal, WallTime now)
    : ip(std::move(ip))
    , name(std::move(name))
    , isLocal(isLocal)
    , decoder(isLocal ? nullptr : OpusCodec::decoderCreate())
    , jb(isLocal)
    , decodeScratch(OpusCodec::kMaxFrameSamples, 0.0f)
    , heard(now)
    , started(now)
{
}

bool RxPeer::clockStable() const
{
    return clock.valid && clock.history.size() >= kStableHistory && clock.spreadUs < kStableSpreadUs;
}

int RxPeer::conceal(float* out, int capacity)
{
    return OpusCodec::decodeFloat(decoder.get(), nullptr, 0, out, capacity);
}

ConcealFn RxPeer::concealFn()
{
    if (!decoder)
        return {};
    return { [](void* peer, float* out, int capacity) { return static_cast<RxPeer*>(peer)->conceal(out, capacity); },
             this };
}

} // namespace quillon
