/*
 * Adds a log collector to the shared kit fixture, so that a storage test can read back what was
 * logged while it ran.
 */
#pragma once
// The kit's test ground (tests/support/KitFixture.h), and the log lines written meanwhile.

#include "tests/support/KitFixture.h"

#include "kit/base/Log.h"
#include "kit/base/Shared.h"
#include "kit/storage/Home.h"

#include <mutex>
#include <string>
#include <vector>

namespace kit_storage_test {

class StorageTest : public kit_test::KitFixture {
protected:
    void SetUp() override {
        KitFixture::SetUp();
        // Runs after the base SetUp; an empty dir_ ends SetUp here, before the sink is installed.
        ASSERT_FALSE(dir_.empty());
        kit::setLogSink([this](kit::LogLevel, std::string_view area, std::string_view message) {
            std::lock_guard lock(logMutex_);
            logLines_.push_back(std::string(area) + ": " + std::string(message));
        });
    }
    void TearDown() override {
        // The sink captures this, so it is detached first; nothing logged during the base TearDown
        // is collected.
        kit::setLogSink(nullptr);
        KitFixture::TearDown();
    }
    // Builds a copy under the lock, so the result stays stable while further lines arrive.
    [[nodiscard]] std::string logText() {
        std::lock_guard lock(logMutex_);
        std::string all;
        for (auto& l : logLines_)
            all += l + "\n";
        return all;
    }
    [[nodiscard]] const std::string& root() const { return dir_; }

private:
    std::mutex logMutex_;
    std::vector<std::string> logLines_;
};

} // namespace kit_storage_test
