#include "models/admission.h"

#include <algorithm>

namespace quillon::Admission {

namespace {

bool contains(const std::vector<std::string>& names, const std::string& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

} // namespace

Decision decide(const Request& request, const Rules& rules, const Standing& standing)
{
    if (standing.playing)
        return { request.isExplicit ? Verdict::acceptAgain : Verdict::ignore };
    if (contains(rules.blocked, request.name) || rules.dnd) {
        // Audio that goes on arriving renews the hold-off without another answer.
        return { Verdict::decline, request.isExplicit || !standing.heldOff };
    }
    if (!request.isExplicit && standing.heldOff)
        return { Verdict::ignore };
    if (contains(rules.trusted, request.name))
        return { Verdict::accept };
    if (standing.pending)
        return { request.isExplicit ? Verdict::updatePending : Verdict::ignore };
    // A full list leaves the newcomer unanswered, as if the user had not decided yet: it asks
    // again, and is listed once a place is free. This keeps a crowd of senders off the screen.
    if (standing.pendingCount >= kMaxPending)
        return { Verdict::ignore };
    return { Verdict::list };
}

} // namespace quillon::Admission
