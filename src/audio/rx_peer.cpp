/*
 * Sets up one sender's receive state and conceals its lost frames. Concealment runs on the inbox's
 * own decoder, which the network thread also uses, so the two take turns through the inbox's lock.
 */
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
    , inbox(std::make_shared<RxInbox>(!isLocal))
    , jb(isLocal)
    , started(now)
{
    inbox->heard = now;
}

bool RxPeer::clockStable() const
{
    return clock.valid && clock.history.size() >= kStableHistory && clock.spreadUs < kStableSpreadUs;
}

int RxPeer::conceal(float* out, int capacity)
{
    RxInbox& box = *inbox;
    if (!box.lock.tryLock())
        return 0; // the network thread is decoding: a frame is on its way anyway
    // A null packet of length 0 makes Opus extrapolate from past frames, which changes the
    // decoder's state, so the lock must be held here.
    const int written = OpusCodec::decodeFloat(box.decoder.get(), nullptr, 0, out, capacity);
    box.lock.unlock();
    return written;
}

ConcealFn RxPeer::concealFn()
{
    if (!inbox->canDecode)
        return {};
    return { [](void* peer, float* out, int capacity) { return static_cast<RxPeer*>(peer)->conceal(out, capacity); },
             this };
}

} // namespace quillon
