#pragma once
// A fresh home in a temporary folder, and the log lines written meanwhile.

#include "kit/base/Log.h"
#include "kit/base/Shared.h"
#include "kit/storage/Home.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace kit_storage_test {

class StorageTest : public ::testing::Test {
protected:
    void SetUp() override {
        kit::resetSharedInstances();
        std::string tmpl = (std::filesystem::temp_directory_path() / "qelu-storage-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        root_ = tmpl;
        ASSERT_TRUE(kit::Home::setRoot(root_));
        kit::setLogSink([this](kit::LogLevel, std::string_view area, std::string_view message) {
            std::lock_guard lock(logMutex_);
            logLines_.push_back(std::string(area) + ": " + std::string(message));
        });
    }
    void TearDown() override {
        kit::setLogSink(nullptr);
        kit::resetSharedInstances();
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    [[nodiscard]] std::string logText() {
        std::lock_guard lock(logMutex_);
        std::string all;
        for (auto& l : logLines_)
            all += l + "\n";
        return all;
    }
    [[nodiscard]] const std::string& root() const { return root_; }

private:
    std::string root_;
    std::mutex logMutex_;
    std::vector<std::string> logLines_;
};

} // namespace kit_storage_test
