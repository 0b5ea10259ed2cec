#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace quillon {

// Whether a phone that wants to play on this desktop is let in: a pure decision over the
// request, the user's rules and what the model knows of the address. The receiver model carries
// the answer out.
namespace Admission {

// Pending requests listed at once; further senders wait unlisted until a place is free.
constexpr size_t kMaxPending = 32;
// How long a refused address is held off, and one the user stopped.
constexpr std::chrono::seconds kRefusalHoldOff { 20 };
constexpr std::chrono::seconds kStopHoldOff { 8 };

struct Request {
    std::string name;        // as resolved: the phone's own, else the discovered label
    bool isExplicit = false; // a play request, not audio from a sender that is no peer
};

struct Rules {
    const std::vector<std::string>& trusted;
    const std::vector<std::string>& blocked;
    bool dnd = false;
};

// What the model knows of the address and its list.
struct Standing {
    bool playing = false; // a peer of the mixer already
    bool heldOff = false; // a hold-off of the address has not ended
    bool pending = false; // listed already
    size_t pendingCount = 0;
};

enum class Verdict {
    ignore,        // nothing is sent and nothing changes
    acceptAgain,   // already playing: the acceptance is sent again
    accept,        // let in at once (a trusted name)
    decline,       // refused and held off for kRefusalHoldOff; `answer` says whether it is told
    updatePending, // the listed request takes the new one's details
    list,          // listed for the user to decide
};

struct Decision {
    Verdict verdict = Verdict::ignore;
    bool answer = false; // decline only: whether the decline is sent
    bool operator==(const Decision&) const = default;
};

Decision decide(const Request& request, const Rules& rules, const Standing& standing);

} // namespace Admission

} // namespace quillon
