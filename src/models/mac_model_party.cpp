/*
 * Carries out the model's group actions: messages to every discovered phone, playing a song from
 * the shared pool, and mute toggles. Broadcasts go through sendToEveryPhone, which addresses
 * kPhonePort on each host in the current discovery list, so a phone not yet discovered gets
 * nothing.
 */
#include "models/mac_model.h"

#include "eco/eco_room_values.h"
#include "models/receiver_model.h"
#include "wire/phone_port.h"
#include "wire/utf8_text.h"

#include <algorithm>

namespace quillon {

namespace {

constexpr const char* kAnnouncementSent = "Announcement sent.";
constexpr const char* kSongNotHere = "That song's phone is not here right now.";

} // namespace

void MacModel::sendToEveryPhone(ControlType type, std::string_view text, int copies)
{
    for (const DiscoveredDevice& device : m_discovery->devices())
        sendToPhone(type, text, device.host, kPhonePort, copies);
}

void MacModel::refreshSongPool()
{
    sendToEveryPhone(ControlType::poolRefresh, "", 2);
}

void MacModel::setDJ(const std::string& mode)
{
    // Stored as given, whereas takeDjMode accepts only off, order and shuffle from a phone.
    m_dj = mode;
    sendToEveryPhone(ControlType::autoDj, mode, 2);
    changed();
}

void MacModel::sendAnnouncement(const std::string& text)
{
    // Trimming comes first, so outer white space uses none of the byte limit and blank text ends
    // up empty and is not sent.
    const std::string cut = truncatedToUTF8Bytes(EcoRoom::trimWhiteSpace(text), kAnnouncementBytes);
    if (cut.empty())
        return;
    sendToEveryPhone(ControlType::announcement, cut, 2);
    show(kAnnouncementSent);
}

std::optional<PoolSong> MacModel::findPoolSong(const std::string& ownerId, const std::string& songId) const
{
    const auto peers = livePeers();
    // Without a peer list no song is found. The qualifier is needed because this member hides the
    // free function of the same name.
    return peers ? quillon::findPoolSong(m_songs, *peers, ownerId, songId) : std::nullopt;
}

void MacModel::playPoolSong(const std::string& ownerId, const std::string& songId)
{
    const std::optional<PoolSong> song = findPoolSong(ownerId, songId);
    if (!song) {
        show(kSongNotHere);
        return;
    }
    // The pool files a song under its phone's host, so the message uses song->owner, while the
    // queue item below is matched by ownerId.
    sendPlaySong(song->owner, song->songID);
    const std::shared_ptr<EcoRoomManager>& manager = m_room->manager();
    // The play message is already out; without a room manager only the queue step is skipped.
    if (!manager)
        return;
    // Only the leader changes the shared queue; the state copy is taken and its lock released
    // before the operation takes that lock again.
    const std::optional<EcoRoomState> state = manager->state();
    if (!state || !state->isLeader())
        return;
    const EcoRoom::QueueItem item { ownerId, songId };
    // A song that is not in the queue leaves it untouched.
    if (std::find(state->queue.begin(), state->queue.end(), item) != state->queue.end())
        manager->applyQueueOp(ownerId, songId, 'r');
}

void MacModel::toggleReceiveMute()
{
    ReceiverModel& receiverModel = rx();
    receiverModel.setReceiveMuted(!receiverModel.receiveMuted());
}

void MacModel::toggleAllTVMute()
{
    for (const DiscoveredDevice& tv : tvDevices())
        toggleTVMute(tv.host);
}

} // namespace quillon
