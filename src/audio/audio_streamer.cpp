#include "audio/audio_streamer.h"

#include "audio/audio_level.h"
#include "platform/mutex_lock.h"
#include "wire/control_datagram.h"
#include "wire/eco_anchor.h"
#include "wire/eco_base36.h"

#include <algorithm>
#include <utility>

namespace quillon {
namespace {

using AudioFormat::kFrame;

constexpr char kAnchorFormat[] = "o48m10";
constexpr double kLevelOffset = 0.0001;

float levelOf(std::span<const float> frame)
{
    // No lower bound: silence reads -1/3.
    const double db = AudioLevel::db(AudioLevel::rms(frame), kLevelOffset);
    return static_cast<float>(std::min(1.0, AudioLevel::meterFraction(db)));
}

} // namespace

AudioStreamer::AudioStreamer(SendBatchFn send, Dispatch& dispatch, const Clock& clock)
    : m_send(std::move(send))
    , m_clock(clock)
    , m_queue(dispatch.makeSerialQueue("quillon.stream", QueuePriority::userInteractive))
{
}

AudioStreamer::AudioStreamer(SendFn send, Dispatch& dispatch, const Clock& clock)
    : AudioStreamer(
          [send = std::move(send)](std::span<const UDPEndpoint::Outgoing> datagrams) {
              for (const UDPEndpoint::Outgoing& datagram : datagrams)
                  send(datagram.bytes, datagram.to.host(), datagram.to.port);
          },
          dispatch, clock)
{
}

AudioStreamer::~AudioStreamer()
{
    stop();
}

void AudioStreamer::appendBounded(FloatRing& buffer, std::span<const float> samples)
{
    buffer.write(samples.data(), static_cast<int64_t>(samples.size()));
    if (buffer.fill() > kMaxBuffered)
        buffer.keepNewest(kKeptOnOverflow);
}

void AudioStreamer::pushSystem(std::span<const float> samples)
{
    // The clock is read before the lock: no other lock is taken while it is held.
    const int64_t nowUs = m_clock.uptimeUs();
    MutexLock lock(m_lock);
    m_lastLead = m_system.fill() + (m_dueUs - nowUs) * AudioFormat::kSamplesPerMs / 1000;
    m_lowestLead = std::min(m_lowestLead, m_lastLead);
    appendBounded(m_system, samples);
    m_systemStarted = true;
}

void AudioStreamer::pushMic(std::span<const float> samples)
{
    MutexLock lock(m_lock);
    if (m_micOpen)
        appendBounded(m_mic, samples);
}

void AudioStreamer::start()
{
    if (m_timer)
        return;
    // The encoder exists before the timer does, so no tick sees it half made. Without one the
    // timer still runs and every tick returns at once.
    m_encoder.reset(OpusCodec::encoderCreate(kBitrate));
    m_nextFrameUs = m_clock.uptimeUs() + kFirstTick.count();
    {
        MutexLock lock(m_lock);
        m_dueUs = m_nextFrameUs;
    }
    // stop() cancels the timer and waits for the queue before the streamer can go, so the
    // handler never outlives what it points to and never keeps it alive.
    m_timer = m_queue->startTimer(kFirstTick, kTickInterval, kTickLeeway, [this] { sendDueFrames(); });
}

void AudioStreamer::stop()
{
    if (m_timer) {
        m_timer->cancel();
        m_timer.reset();
    }
    {
        MutexLock lock(m_lock);
        m_system.discard();
        m_mic.discard();
        m_systemStarted = false;
    }
    m_queue->sync([] {}); // a tick that was already running finishes before the encoder goes
    m_encoder.reset();
    m_level.store(0, std::memory_order_relaxed);
}

void AudioStreamer::setTargets(Targets targets)
{
    TargetList list;
    list.targets.reserve(targets.size());
    for (const auto& [host, port] : targets) {
        if (const std::optional<UDPAddress> to = UDPAddress::parse(host, port))
            list.targets.push_back({ host, *to });
    }
    list.batch.reserve(2 * list.targets.size());
    {
        MutexLock lock(m_lock);
        std::swap(m_newTargets, list);
        m_targetsChanged = true;
    }
    // The list the tick gave back (or one it never took up) is freed here, outside the lock.
}

void AudioStreamer::setMuted(bool muted)
{
    MutexLock lock(m_lock);
    m_muted = muted;
}

void AudioStreamer::setMicOpen(bool open)
{
    MutexLock lock(m_lock);
    m_micOpen = open;
    if (!open)
        m_mic.discard();
}

void AudioStreamer::setTimedMode(bool ecoAudio, int ecoTargetMs)
{
    MutexLock lock(m_lock);
    m_ecoAudio = ecoAudio;
    m_ecoTargetMs = ecoTargetMs;
    if (!ecoAudio)
        m_txLive = false;
}

void AudioStreamer::markTimedPeer(const std::string& host, WallTime when)
{
    MutexLock lock(m_lock);
    m_v2Peers[host] = when;
}

void AudioStreamer::forgetTimedPeer(const std::string& host)
{
    MutexLock lock(m_lock);
    m_v2Peers.erase(host);
}

bool AudioStreamer::isTimedPeer(const std::string& host, WallTime time) const
{
    const auto mark = m_v2Peers.find(host);
    // A mark in the future counts as fresh.
    return mark != m_v2Peers.end() && time - mark->second < kTimedPeerWindow;
}

void AudioStreamer::keepLead(int64_t lead)
{
    if (lead > kKeptLead)
        m_system.skip(lead - kKeptLead);
}

bool AudioStreamer::takeFrame(bool& ecoAudio)
{
    m_frame.fill(0);
    bool micTaken = false;
    bool systemStarted = false;
    bool muted = false;
    {
        MutexLock lock(m_lock);
        if (m_targetsChanged) {
            std::swap(m_sendTargets, m_newTargets); // moves pointers only
            m_targetsChanged = false;
        }
        muted = m_muted;
        ecoAudio = m_ecoAudio;
        systemStarted = m_systemStarted;
        if (m_systemStarted) {
            if (!m_primed && m_system.fill() >= kPrimeSamples) {
                m_primed = true;
                keepLead(m_lastLead); // what gathered beyond it nobody has heard yet
                m_lowestLead = INT64_MAX;
                m_windowTicks = 0;
            } else if (m_primed && ++m_windowTicks == kLeadWindowTicks) {
                if (m_lowestLead != INT64_MAX && m_lowestLead > kKeptLead + kLeadSlack)
                    keepLead(m_lowestLead);
                m_lowestLead = INT64_MAX;
                m_windowTicks = 0;
            }
            if (m_primed) {
                if (m_system.fill() < kFrame) {
                    m_primed = false; // an underrun: silent now, and 30 ms must gather again
                    m_underruns.fetch_add(1, std::memory_order_relaxed);
                } else {
                    m_system.read(m_frame.data(), kFrame);
                }
            }
        }
        if (m_micOpen && m_mic.fill() >= kFrame) {
            m_mic.read(m_micFrame.data(), kFrame);
            micTaken = true;
        }
    }
    if (muted) {
        m_frame.fill(0); // the buffers drained all the same; silence is still encoded and sent
    } else if (micTaken) {
        for (int i = 0; i < kFrame; ++i)
            m_frame[i] = AudioFormat::clampSample(m_frame[i] + m_micFrame[i]);
    }
    // Once Mac sound has started, frames flow even when it runs dry; the microphone alone only
    // sends what it has.
    return micTaken || systemStarted;
}

void AudioStreamer::sendDueFrames()
{
    const int64_t interval = kTickInterval.count();
    const int64_t nowUs = m_clock.uptimeUs();
    // The fire stands for its own frame; each further deadline passed adds one. The leeway
    // absorbs the microseconds between the timer's clock reading and ours.
    const int64_t behindUs = nowUs - m_nextFrameUs + kTickLeeway.count();
    const int64_t due = 1 + std::max<int64_t>(0, behindUs / interval);
    const int64_t frames = std::min<int64_t>(due, kMaxCatchUpFrames);
    if (frames < due) {
        // The skipped frames leave a hole that a timed session cannot play across.
        MutexLock lock(m_lock);
        m_txLive = false;
    }
    m_nextFrameUs += due * interval;
    // The newest frame is stamped now, the ones owed before it 10 ms apart behind it.
    for (int64_t i = frames - 1; i >= 0; --i)
        sendFrame(nowUs - i * interval);
    MutexLock lock(m_lock);
    m_dueUs = m_nextFrameUs;
}

void AudioStreamer::tick()
{
    sendFrame(m_clock.uptimeUs());
}

void AudioStreamer::sendFrame(int64_t frameUs)
{
    if (!m_encoder)
        return;
    bool ecoAudio = false;
    if (!takeFrame(ecoAudio)) {
        m_level.store(0, std::memory_order_relaxed);
        return;
    }
    m_level.store(levelOf(m_frame), std::memory_order_relaxed);
    if (m_sendTargets.targets.empty())
        return;

    uint8_t* packet = m_datagram.data() + TimedAudioHeader::kSize;
    const int bytes = OpusCodec::encodeFloat(m_encoder.get(), m_frame.data(), kFrame, packet, kMaxPacket);
    if (bytes < 1)
        return;
    if (ecoAudio)
        sendTimed(static_cast<size_t>(bytes), frameUs);
    else
        sendBare({ packet, static_cast<size_t>(bytes) });
}

void AudioStreamer::queue(std::span<const uint8_t> bytes, const SendTarget& target)
{
    m_sendTargets.batch.push_back({ bytes, target.to }); // within the room setTargets made
}

void AudioStreamer::sendBare(std::span<const uint8_t> packet)
{
    m_sendTargets.batch.clear();
    for (const SendTarget& target : m_sendTargets.targets)
        queue(packet, target);
    m_send(m_sendTargets.batch);
}

void AudioStreamer::sendTimed(size_t packetBytes, int64_t frameUs)
{
    const std::span<const uint8_t> packet(m_datagram.data() + TimedAudioHeader::kSize, packetBytes);
    // The clock is read before the lock: no other lock is taken while it is held.
    const WallTime now = m_clock.now();
    bool anyTimed = false;
    bool anchorDue = false;
    uint32_t seq = 0;
    uint32_t sid = 0;
    int64_t t0 = 0;
    {
        MutexLock lock(m_lock);
        for (SendTarget& target : m_sendTargets.targets) {
            target.timed = isTimedPeer(target.host, now);
            anyTimed = anyTimed || target.timed;
        }
        if (!anyTimed) {
            m_txLive = false;
        } else {
            if (m_txLive && frameUs - m_txLastFrameUs <= kSessionGapUs) {
                seq = m_txSeq;
            } else {
                m_txSid = (m_txSid + 1) % kSessionIds;
                m_txSeq = 0;
                m_txT0 = frameUs + static_cast<int64_t>(m_ecoTargetMs) * 1000;
                m_txLive = true;
                m_txLastAnchorUs = 0;
                m_txBurst = kAnchorBurst;
                seq = 0;
            }
            m_txLastFrameUs = frameUs;
            m_txSeq = seq + 1;
            if (m_txBurst > 0) {
                --m_txBurst;
                anchorDue = true;
            } else {
                anchorDue = frameUs - m_txLastAnchorUs >= kAnchorIntervalUs;
            }
            if (anchorDue)
                m_txLastAnchorUs = frameUs;
            sid = m_txSid;
            t0 = m_txT0;
        }
    }
    if (!anyTimed) {
        sendBare(packet);
        return;
    }

    // Anchors of a frame leave before its audio. They are the tick's only allocation, a few
    // times a second at most.
    m_sendTargets.batch.clear();
    std::vector<uint8_t> anchor;
    if (anchorDue) {
        if (const auto text = Eco::Anchor { Eco::base36(sid), 0, t0, kAnchorFormat }.encode())
            anchor = ControlDatagram::encode(kAnchorType, *text);
    }
    if (!anchor.empty()) {
        for (const SendTarget& target : m_sendTargets.targets) {
            if (target.timed)
                queue(anchor, target);
        }
    }

    TimedAudioHeader::encode(static_cast<uint8_t>(sid % 256), seq,
                             std::span(m_datagram).first<TimedAudioHeader::kSize>());
    const std::span<const uint8_t> timed(m_datagram.data(), TimedAudioHeader::kSize + packetBytes);
    for (const SendTarget& target : m_sendTargets.targets)
        queue(target.timed ? timed : packet, target);
    m_send(m_sendTargets.batch);
}

} // namespace quillon
