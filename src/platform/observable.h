#pragma once

#include <functional>
#include <map>
#include <memory>

namespace quillon {

// Change announcements of a main-thread model: after a published property changes the model
// calls changed(), and every subscriber re-reads what it shows. Not thread-safe by design:
// models and their subscribers live on the main queue.
class Observable {
public:
    // The subscription lasts as long as the returned token.
    using Token = std::shared_ptr<void>;

    Observable() : m_subscribers(std::make_shared<Subscribers>()) {}
    Observable(const Observable&) = delete;
    Observable& operator=(const Observable&) = delete;
    virtual ~Observable() = default;

    [[nodiscard]] Token subscribe(std::function<void()> onChange) const
    {
        const int id = m_subscribers->next++;
        m_subscribers->callbacks.emplace(id, std::move(onChange));
        std::weak_ptr<Subscribers> weak = m_subscribers;
        return Token(nullptr, [weak, id](void*) {
            if (auto subscribers = weak.lock())
                subscribers->callbacks.erase(id);
        });
    }

protected:
    void changed() const
    {
        // Copy first: a subscriber may subscribe or unsubscribe while being told.
        const auto callbacks = m_subscribers->callbacks;
        for (const auto& [id, callback] : callbacks)
            callback();
    }

private:
    struct Subscribers {
        int next = 0;
        std::map<int, std::function<void()>> callbacks;
    };
    std::shared_ptr<Subscribers> m_subscribers;
};

} // namespace quillon
