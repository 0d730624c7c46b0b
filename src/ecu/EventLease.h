#pragma once

// Borrowing one of the link's event slots: the lease puts a handler in the slot and, when it
// ends, puts back the handler that was there before, unless someone else has filled the slot
// since (that one is theirs to give back). The slots stay single-handler std::functions: the
// window that filled a slot last receives the event.

#include <functional>
#include <memory>
#include <utility>

template <class Signature>
class TEventLease;

template <class R, class... Args>
class TEventLease<R(Args...)> {
public:
    using TSlot = std::function<R(Args...)>;

    TEventLease() = default;
    TEventLease(TSlot& slot, TSlot handler) { Take(slot, std::move(handler)); }
    ~TEventLease() { Release(); }
    TEventLease(const TEventLease&) = delete;
    TEventLease& operator=(const TEventLease&) = delete;
    TEventLease(TEventLease&& other) noexcept { *this = std::move(other); }
    TEventLease& operator=(TEventLease&& other) noexcept
    {
        if (this != &other) {
            Release();
            FSlot = std::exchange(other.FSlot, nullptr);
            FPrevious = std::move(other.FPrevious);
            FToken = std::move(other.FToken);
        }
        return *this;
    }

    // Ends any lease held, then borrows the slot.
    void Take(TSlot& slot, TSlot handler)
    {
        Release();
        FToken = std::make_shared<int>(0);
        FPrevious = std::exchange(slot, TSlot(TLeased{FToken, std::move(handler)}));
        FSlot = &slot;
    }
    // Gives the slot back; a slot filled by someone else since is left as it is.
    void Release()
    {
        if (!FSlot)
            return;
        if (Holds())
            *FSlot = std::move(FPrevious);
        FSlot = nullptr;
        FPrevious = nullptr;
        FToken.reset();
    }
    // Ends the lease without touching the slot: the link that held it is gone.
    void Forget()
    {
        FSlot = nullptr;
        FPrevious = nullptr;
        FToken.reset();
    }
    bool Active() const { return FSlot != nullptr; }
    // Whether the slot still holds this lease's handler.
    bool Holds() const
    {
        if (!FSlot)
            return false;
        const TLeased* leased = FSlot->template target<TLeased>();
        return leased && leased->Token == FToken;
    }
    // The handler the lease will put back.
    const TSlot& Previous() const { return FPrevious; }

private:
    struct TLeased {
        std::shared_ptr<int> Token;
        TSlot Handler;
        R operator()(Args... args) const { return Handler(std::forward<Args>(args)...); }
    };

    TSlot* FSlot = nullptr;
    TSlot FPrevious;
    std::shared_ptr<int> FToken;
};
