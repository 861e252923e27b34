/*
 * Supplies the device token and passes registration results and payloads to the application.
 * Everything is posted to the main loop, so the app's callbacks run after the calling method has
 * returned. The token is settled on first need and then held in token_ for the rest of the run.
 */
#include "kit/services/PushService.h"

#include "kit/base/Config.h"
#include "kit/base/FileIO.h"
#include "kit/base/Json.h"
#include "kit/base/Random.h"
#include "kit/base/Shared.h"
#include "kit/runtime/Application.h"
#include "kit/runtime/RunLoop.h"
#include "kit/storage/Files.h"
#include "kit/storage/Home.h"

namespace kit {

namespace {

// Spaces and angle brackets are skipped, so "<0a1b 2c3d>" gives 4 bytes. Any other character, an
// odd digit count or no digits at all gives nullopt.
std::optional<Data> fromHex(std::string_view hex) {
    std::string digits;
    for (char c : hex)
        if (std::isxdigit(static_cast<unsigned char>(c))) digits += c;
        else if (c != ' ' && c != '<' && c != '>') return std::nullopt;
    if (digits.empty() || digits.size() % 2) return std::nullopt;
    Data out;
    for (std::size_t i = 0; i < digits.size(); i += 2) out.push_back(std::uint8_t(std::stoi(digits.substr(i, 2), nullptr, 16)));
    return out;
}

std::string toHex(const Data& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (auto b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

} // namespace

PushService& PushService::shared() { return *kit::shared<PushService>(); }

// Sources in order: memory, settings, saved file, fresh random bytes. Once token_ is set, later
// changes to the settings or file have no effect.
Data PushService::deviceToken() {
    if (token_) return *token_;
    if (auto configured = fromHex(Config::current().text("push_token"))) return *(token_ = configured);
    const std::string path = Home::path("Library/Push/device-token");
    // A saved token must be exactly 32 bytes; otherwise a new one is made and written in its
    // place. The configured token may have another length.
    if (auto saved = readStoreText(path))
        if (auto bytes = fromHex(*saved); bytes && bytes->size() == 32) return *(token_ = bytes);
    Data made;
    for (int i = 0; i < 8; ++i) {
        // Eight 32-bit numbers of 4 bytes each, highest byte first, make the 32 bytes.
        const auto r = random32();
        for (int s = 24; s >= 0; s -= 8) made.push_back(std::uint8_t(r >> s));
    }
    // If saving fails the token still serves this run, but the next run will make a different one.
    if (Files::createDirectories(Home::path("Library/Push")))
        writeStoreFile(path, toHex(made), nullptr, 0600);
    return *(token_ = made);
}

void PushService::registerForRemoteNotifications(int types) {
    Application::shared().registerForRemoteNotificationTypes(types);
    if (failure_) {
        // The text is copied now, so resetting the failure before the loop turns doesn't change
        // this outcome.
        RunLoop::main().post([error = *failure_] { Application::shared().deliverRemoteNotificationError(error); });
        return;
    }
    RunLoop::main().post([token = deviceToken()] { Application::shared().deliverDeviceToken(token); });
}

void PushService::deliverPayload(Dictionary payload) {
    RunLoop::main().post([payload = std::move(payload)] { Application::shared().deliverRemoteNotification(payload); });
}

bool PushService::deliverPayloadJSON(std::string_view text) {
    auto parsed = json::parse(text);
    if (!parsed || !parsed->isDictionary()) return false;
    deliverPayload(*parsed->dictionary());
    return true;
}

} // namespace kit
