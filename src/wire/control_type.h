#pragma once

#include <cstdint>

namespace quillon {

// The type byte of a control datagram, one row per message of the protocol. "P→M" is a phone
// (or another peer) writing to this desktop, "M→P" this desktop writing to a phone; where a
// byte means something else in each direction both are named.
enum class ControlType : uint8_t {
    decline = 0x20,         // P→M: the phone declined the invitation; M→P: play request declined
    accept = 0x21,          // P→M: the phone accepted the invitation; M→P: play request accepted
    stopSending = 0x22,     // P→M: the phone stopped playing our sound; M→P: stop sending to us
    playRequest = 0x23,     // P→M: explicit play request (name, kind); M→P: invitation
    stopPlaying = 0x24,     // P→M: the phone stopped sending; M→P: stop playing our sound
    delayQuery = 0x25,      // P→M: delay query
    delayAnswer = 0x26,     // M→P: query, "|", receiver delay
    title = 0x27,           // P→M: the phone's now-playing title
    transport = 0x28,       // M→P: play, pause, next, prev, vup, vdown
    playbackStatus = 0x2A,  // P→M: "playing" or "paused", ",", volume
    setVolume = 0x2B,       // M→P: volume 0 to 100
    poolSong = 0x2D,        // P→M: song id, "|", title (add or retitle)
    poolRemove = 0x2E,      // P→M: song id
    poolRefresh = 0x2F,     // M→P: resend your pool songs
    playSong = 0x30,        // M→P: play this pool song
    stopAll = 0x31,         // M→P: stop all
    fxValue = 0x32,         // P→M: value of register "fx"
    hostInfo = 0x33,        // P→M: battery, charging, room; M→P: battery, charging, host name
    like = 0x34,            // P→M: owner, "|", song id
    autoDj = 0x35,          // both: "off", "order" or "shuffle"
    announcement = 0x36,    // both: announcement text
    lyric = 0x37,           // P→M: lyric line
    eqValue = 0x38,         // P→M: value of register "eq"
    capabilities = 0x39,    // both: capability offer or reply
    probe = 0x3A,           // both: clock probe
    probeReply = 0x3B,      // both: clock probe reply
    anchor = 0x3C,          // both: timing anchor of a timed audio session
    stateRegister = 0x3D,   // both: register update
    stateDigest = 0x3E,     // both: state digest or pull
    roomJoin = 0x40,        // both: join request
    roomWelcome = 0x41,     // both: welcome and heartbeat
    roomMember = 0x42,      // both: member record
    roomLeave = 0x43,       // both: leave or kick
    roomAnnounce = 0x44,    // both: room announcement
    roomQueueRequest = 0x48, // both: queue request to the leader
    roomQueueChunk = 0x49,  // both: piece of a queue broadcast
    quality = 0x4E,         // both: link quality report
    tvCommand = 0x50,       // M→P: TV remote command
};

constexpr uint8_t toByte(ControlType type)
{
    return static_cast<uint8_t>(type);
}

// The type of a received byte. Every byte is a value of the enum; one without a row simply
// matches no case.
constexpr ControlType controlTypeOf(uint8_t byte)
{
    return static_cast<ControlType>(byte);
}

} // namespace quillon
