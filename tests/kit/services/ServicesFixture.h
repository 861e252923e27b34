#pragma once
// A manual-clock main loop, settings with the kits' ids, a temporary home and fresh shared
// instances for every test.

#include "kit/base/Config.h"
#include "kit/base/Shared.h"
#include "kit/runtime/Application.h"
#include "kit/runtime/RunLoop.h"
#include "kit/storage/Home.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace kit_services_test {

class ServicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        kit::resetSharedInstances();
        clock_ = std::make_shared<kit::ManualClock>();
        loop_ = std::make_shared<kit::RunLoop>(clock_);
        kit::RunLoop::setMain(loop_);
        kit::Value root;
        root["reachability"] = "wifi";
        root["qq_app_id"] = "100467291";
        root["wechat_app_id"] = "wx3e5d7a91c2b4f680";
        root["hosts"]["site"] = "http://127.0.0.1:9";
        kit::Config::setCurrent(kit::Config(root));
        std::string tmpl = (std::filesystem::temp_directory_path() / "qelu-services-XXXXXX").string();
        if (::mkdtemp(tmpl.data())) dir_ = tmpl;
        kit::Home::setRoot(dir_);
    }
    void TearDown() override {
        kit::resetSharedInstances();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    bool until(const std::function<bool()>& pred) { return loop_->runUntil(pred, 10.0); }

    std::shared_ptr<kit::ManualClock> clock_;
    std::shared_ptr<kit::RunLoop> loop_;
    std::string dir_;
};

} // namespace kit_services_test
