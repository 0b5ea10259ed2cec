// Every control datagram from the socket to its effect: the route table names, per control type,
// the thread that handles it, the per-sender limit it meets and its handler. The reader thread
// (handlePacket) and the main queue (handleControl) both dispatch from this one table.
#include "models/mac_model.h"

#include "audio/mac_receiver.h"
#include "eco/mac_eco.h"
#include "models/ask_gate.h"
#include "models/receiver_model.h"
#include "platform/ascii_text.h"
#include "platform/bounded_hand_off.h"
#include "wire/battery_report.h"
#include "wire/control_datagram.h"
#include "wire/delay_answer.h"
#include "wire/eco_flag.h"
#include "wire/now_playing_title.h"
#include "wire/phone_port.h"
#include "wire/playback_status.h"
#include "wire/pool_song_row.h"

#include <algorithm>
#include <array>

namespace quillon {

std::span<const ControlRoute> MacModel::routes()
{
    // A phone message (fromPhone) makes its sender a known phone, then takes its effect; one
    // without an effect here (fromPhone<>) only marks the phone heard. Timing messages go back
    // to being phone messages where no sync participant runs.
    using enum ControlThread;
    using enum SenderLimit;
    static const auto table = std::to_array<ControlRoute>({
        // type                          thread   limit       reader thread  main queue
        { ControlType::decline,          main,    none,       nullptr,       &MacModel::fromPhone<&MacModel::takeDecline> },
        { ControlType::accept,           main,    none,       nullptr,       &MacModel::fromPhone<&MacModel::takeAccept> },
        { ControlType::stopSending,      main,    none,       nullptr,       &MacModel::fromPhone<&MacModel::takeStopSending> },
        { ControlType::playRequest,      main,    none,       nullptr,       &MacModel::toAdmission },
        { ControlType::stopPlaying,      main,    none,       nullptr,       &MacModel::toAdmission },
        { ControlType::delayQuery,       network, none,       &answerDelay,  nullptr },
        { ControlType::delayAnswer,      main,    none,       nullptr,       &MacModel::fromPhone<> },
        { ControlType::title,            main,    none,       nullptr,       &MacModel::fromPhone<&MacModel::takeTitle> },
        { ControlType::transport,        main,    none,       nullptr,       &MacModel::fromPhone<> },
        { ControlType::playbackStatus,   main,    none,       nullptr,       &MacModel::fromPhone<&MacModel::takeStatus> },
        { ControlType::setVolume,        main,    none,       nullptr,       &MacModel::fromPhone<> },
        { ControlType::poolSong,         main,    none,       nullptr,       &MacModel::fromPhone<&MacModel::takePoolSong> },
        { ControlType::poolRemove,       main,    none,       nullptr,       &MacModel::fromPhone<&MacModel::takePoolRemove> },
        { ControlType::poolRefresh,      main,    none,       nullptr,       &MacModel::fromPhone<> },
        { ControlType::playSong,         main,    none,       nullptr,       &MacModel::fromPhone<> },
        { ControlType::stopAll,          main,    none,       nullptr,       &MacModel::fromPhone<> },
        { ControlType::fxValue,          main,    none,       nullptr,       &MacModel::fromPhone<&MacModel::takeRegister> },
        { ControlType::hostInfo,         main,    none,       nullptr,       &MacModel::fromPhone<&MacModel::takeHostInfo> },
        { ControlType::like,             main,    none,       nullptr,       &MacModel::fromPhone<&MacModel::takeLike> },
        { ControlType::autoDj,           main,    none,       nullptr,       &MacModel::fromPhone<&MacModel::takeDjMode> },
        { ControlType::announcement,     main,    none,       nullptr,       &MacModel::fromPhone<&MacModel::takeAnnouncement> },
        { ControlType::lyric,            main,    none,       nullptr,       &MacModel::fromPhone<&MacModel::takeLyric> },
        { ControlType::eqValue,          main,    none,       nullptr,       &MacModel::fromPhone<&MacModel::takeRegister> },
        { ControlType::capabilities,     main,    syncEngine, nullptr,       &MacModel::toSyncEngine },
        { ControlType::probe,            network, none,       &takeTiming,   &MacModel::fromPhone<> },
        { ControlType::probeReply,       network, none,       &takeTiming,   &MacModel::fromPhone<> },
        { ControlType::anchor,           network, none,       &takeTiming,   &MacModel::fromPhone<> },
        { ControlType::stateRegister,    main,    syncEngine, nullptr,       &MacModel::toSyncEngine },
        { ControlType::stateDigest,      main,    syncEngine, nullptr,       &MacModel::toSyncEngine },
        { ControlType::roomJoin,         main,    syncEngine, nullptr,       &MacModel::toSyncEngine },
        { ControlType::roomWelcome,      main,    syncEngine, nullptr,       &MacModel::toSyncEngine },
        { ControlType::roomMember,       main,    syncEngine, nullptr,       &MacModel::toSyncEngine },
        { ControlType::roomLeave,        main,    syncEngine, nullptr,       &MacModel::toSyncEngine },
        { ControlType::roomAnnounce,     main,    syncEngine, nullptr,       &MacModel::toSyncEngine },
        { ControlType::roomQueueRequest, main,    syncEngine, nullptr,       &MacModel::toSyncEngine },
        { ControlType::roomQueueChunk,   main,    syncEngine, nullptr,       &MacModel::toSyncEngine },
        { ControlType::quality,          main,    syncEngine, nullptr,       &MacModel::toSyncEngine },
        { ControlType::tvCommand,        main,    none,       nullptr,       &MacModel::fromPhone<> },
    });
    return table;
}

const ControlRoute& MacModel::routeOf(ControlType type)
{
    // A byte without a row reads as a phone that spoke.
    static const ControlRoute unlisted { {}, ControlThread::main, SenderLimit::none, nullptr, &MacModel::fromPhone<> };
    static const std::array<const ControlRoute*, 256> byByte = [] {
        std::array<const ControlRoute*, 256> index {};
        index.fill(&unlisted);
        for (const ControlRoute& route : routes())
            index[toByte(route.type)] = &route;
        return index;
    }();
    return *byByte[toByte(type)];
}

// ---- the reader thread ----

MacModel::Intake MacModel::intake()
{
    ReceiverModel& receiverModel = rx();
    return { receiverModel.receiver(), receiverModel.gate(), m_toMain, m_endpoint, weak_from_this(), m_macEco,
             &m_services.clock };
}

void MacModel::handlePacket(std::span<const uint8_t> bytes, const std::string& host, uint16_t port, const Intake& intake)
{
    // Before any other work: a probe's reply reports how long it waited here.
    const int64_t arrivalUs = intake.clock->uptimeUs();
    if (auto control = ControlDatagram::parse(bytes)) {
        ControlMessage message { controlTypeOf(control->type), std::move(control->text), host, port, arrivalUs };
        const ControlRoute& route = routeOf(message.type);
        if (route.thread == ControlThread::network && route.onNetwork(message, intake))
            return;
        intake.toMain->post([model = intake.model, message = std::move(message)] {
            if (auto self = model.lock())
                self->handleControl(message);
        });
        return;
    }
    // Audio. A sender that is no peer asks to play, at most once per address every 2 s; the
    // answer goes to the phones' port whatever port the audio came from.
    if (!intake.receiver->handleAudio(bytes, host) && intake.gate->shouldAsk(host)) {
        intake.toMain->post([model = intake.model, host] {
            if (auto self = model.lock())
                self->rx().handleRequest(host, kPhonePort, "", "", false);
        });
    }
}

bool MacModel::takeTiming(const ControlMessage& message, const Intake& intake)
{
    const std::shared_ptr<MacEco> eco = intake.macEco->get();
    return eco && eco->handleTimingMessage(message.type, message.text, message.host, message.port, message.arrivalUs);
}

bool MacModel::answerDelay(const ControlMessage& message, const Intake& intake)
{
    // The phone times its playback by the answer: it must not wait behind the main queue, and
    // it needs nothing from there.
    const DelayAnswer answer { message.text, intake.receiver->delayMs() + DelayAnswer::kExtraMs };
    if (auto endpoint = intake.endpoint.lock())
        endpoint->send(ControlDatagram::encode(toByte(ControlType::delayAnswer), answer.encode()), message.host,
                       message.port);
    return true;
}

// ---- the main queue ----

void MacModel::handleControl(const ControlMessage& message)
{
    // Every datagram that gets here keeps its sender alive for the sync and room engines.
    if (const std::shared_ptr<MacEco> eco = syncParticipant())
        eco->eco().noteTraffic(message.host, message.port);
    const ControlRoute& route = routeOf(message.type);
    if (route.onMain)
        (this->*route.onMain)(message);
}

std::shared_ptr<MacEco> MacModel::syncParticipant() const
{
    std::shared_ptr<MacEco> eco = m_macEco->get();
    return eco && MacEco::anyFeature(m_services.settings) ? eco : nullptr;
}

void MacModel::toSyncEngine(const ControlMessage& message)
{
    // The engine counts these against their sender's limit and takes them all; with every
    // sync feature off they are phone messages like any other.
    if (const std::shared_ptr<MacEco> eco = syncParticipant())
        eco->eco().handle(message.type, message.host, message.port, message.text);
    else
        fromPhone<>(message);
}

void MacModel::toAdmission(const ControlMessage& message)
{
    rx().handleControl(message.type, message.text, message.host, message.port);
}

template <MacModel::PhoneHandler apply>
void MacModel::fromPhone(const ControlMessage& message)
{
    // Any phone message makes its sender a known phone, whether its row acts or not.
    const auto [entry, added] = m_phones.try_emplace(message.host);
    entry->second.heard = m_services.clock.now();
    if constexpr (apply != nullptr)
        (this->*apply)(message, entry->second);
    // Senders that told us nothing to show read exactly like unknown ones: dropping them now and
    // then keeps a crowd of addresses from growing the table without changing any view.
    if (added)
        m_phonesSweep.afterInsert(m_phones, [](const auto& phone) { return phone.second.tellsNothing(); });
    changed();
}

// Answers count only from a phone we invited: any other host could otherwise decline first and
// then accept, and so pull the desktop's sound and the push-to-talk voice. A link leaves idle
// only through an invitation, so idle means "not invited".
void MacModel::takeDecline(const ControlMessage& message, PhoneState&)
{
    if (linkOf(message.host) == LinkState::idle)
        return;
    m_link[message.host] = LinkState::declined;
    syncStreamTargets();
    show(displayName(message.host) + " said not now.");
}

void MacModel::takeAccept(const ControlMessage& message, PhoneState&)
{
    if (linkOf(message.host) == LinkState::idle)
        return;
    m_link[message.host] = LinkState::playing;
    syncStreamTargets();
}

void MacModel::takeStopSending(const ControlMessage& message, PhoneState&)
{
    m_link[message.host] = LinkState::idle;
    syncStreamTargets();
    show(displayName(message.host) + " stopped playing.");
}

void MacModel::takeTitle(const ControlMessage& message, PhoneState& state)
{
    state.title = message.text;
    m_mediaKeys->nowPlaying(NowPlayingTitle::parse(message.text).title, state.playing.value_or(true));
}

void MacModel::takeStatus(const ControlMessage& message, PhoneState& state)
{
    const PlaybackStatus status = PlaybackStatus::parse(message.text);
    if (status.playing)
        state.playing = status.playing;
    if (status.volume)
        state.volume = status.volume;
}

void MacModel::takePoolSong(const ControlMessage& message, PhoneState&)
{
    const auto row = PoolSongRow::parse(message.text);
    if (!row || m_songs.size() >= kMaxPoolSongs)
        return;
    const PoolSong song { message.host, row->songId, row->title };
    auto existing = std::find_if(m_songs.begin(), m_songs.end(), [&](const PoolSong& s) { return s.id() == song.id(); });
    if (existing != m_songs.end())
        *existing = song;
    else
        m_songs.push_back(song);
}

void MacModel::takePoolRemove(const ControlMessage& message, PhoneState&)
{
    std::erase_if(m_songs, [&](const PoolSong& s) { return s.owner == message.host && s.songID == message.text; });
}

void MacModel::takeHostInfo(const ControlMessage& message, PhoneState& state)
{
    const BatteryReport report = BatteryReport::parse(message.text);
    if (report.battery)
        state.battery = report.battery;
    state.charging = report.charging;
    if (report.detail)
        state.room = *report.detail;
}

void MacModel::takeLike(const ControlMessage& message, PhoneState&)
{
    if (!ecoFlag(m_services.settings, EcoFeature::rooms) || message.text.find('|') == std::string::npos)
        return;
    auto& likers = m_likes[message.text];
    if (!likers.erase(message.host))
        likers.insert(message.host);
}

void MacModel::takeRegister(const ControlMessage& message, PhoneState&)
{
    // A phone that keeps no registers itself sets "fx", "dj" and "eq" by its older messages.
    if (const std::shared_ptr<MacEco> eco = syncParticipant())
        eco->eco().applyLegacy(message.type, message.host, message.text);
}

void MacModel::takeDjMode(const ControlMessage& message, PhoneState& state)
{
    takeRegister(message, state);
    const std::string mode = asciiLowercased(message.text);
    if (mode == "off" || mode == "order" || mode == "shuffle")
        m_dj = mode;
}

void MacModel::takeAnnouncement(const ControlMessage& message, PhoneState&)
{
    if (ecoFlag(m_services.settings, EcoFeature::rooms))
        m_announcement = message.text;
}

void MacModel::takeLyric(const ControlMessage& message, PhoneState&)
{
    if (ecoFlag(m_services.settings, EcoFeature::rooms))
        m_lyric = message.text;
}

} // namespace quillon
