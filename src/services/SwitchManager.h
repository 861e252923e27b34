#pragma once
// The remote feature switches ("get_switchs"), kept in the settings store: whether the
// settings page offers the promotion wall ("switch_reccommend"), and two stream switches
// nothing reads yet ("switch_m3u8", "switch_m3u8_duration"). A switch the answer lacks, or
// gives as anything but a text or a number, keeps its stored value.

#include "src/protocol/ProtocolTools.h"

#include <memory>
#include <string>

namespace qelu {

class SwitchManagerDelegate {
public:
    virtual ~SwitchManagerDelegate() = default;
    // "switch_reccommend" has just been stored.
    virtual void switchProtocolFinish() {}
};

class SwitchManager : public ProtocolToolsDelegate, public std::enable_shared_from_this<SwitchManager> {
public:
    static constexpr const char* kRecommendKey = "switch_reccommend";
    static constexpr const char* kM3u8Key = "switch_m3u8";
    static constexpr const char* kM3u8DurationKey = "switch_m3u8_duration";
    static constexpr const char* kDefaultDuration = "900000";

    // Made with its client.
    [[nodiscard]] static std::shared_ptr<SwitchManager> make();
    ~SwitchManager() override;

    void checkSwitch();
    void protocolFinish(const kit::Dictionary& result) override;
    void protocolError(const kit::Dictionary&) override {}

    // Stored and not "NO" (never fetched: no).
    [[nodiscard]] bool isRecommendAppShow() const;
    // Unset or not "NO".
    [[nodiscard]] static bool checkSwitchM3u8();
    // The stored duration, or "900000".
    [[nodiscard]] static std::string getSwitchDuration();

    void setDelegate(std::weak_ptr<SwitchManagerDelegate> delegate) { delegate_ = std::move(delegate); }

private:
    SwitchManager() = default;
    std::shared_ptr<ProtocolTools> protocolTools_;
    std::weak_ptr<SwitchManagerDelegate> delegate_;
};

} // namespace qelu
