#pragma once

#include <string>

namespace quillon {

// The desktop's notifications.
class Notifier {
public:
    virtual ~Notifier() = default;

    // Asks the user to allow alerts with sound; the answer is not reported.
    virtual void requestPermission() = 0;

    // Shows a notification at once; each call is a notification of its own. Title and body are
    // plain text and may come from the network (phone names): a backend whose server reads
    // markup must escape them.
    virtual void post(const std::string& title, const std::string& body) = 0;
};

} // namespace quillon
