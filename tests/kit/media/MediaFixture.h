#pragma once
// A manual-clock main loop, fresh shared instances, a temporary home and the devserver on an
// ephemeral loopback port; notifications are recorded in the order they arrive.

#include "devserver/Server.h"
#include "kit/base/Config.h"
#include "kit/base/Shared.h"
#include "kit/runtime/NotificationCenter.h"
#include "kit/runtime/RunLoop.h"
#include "kit/storage/Home.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace kit_media_test {

struct Heard {
    std::string name;
    const void* sender;
    kit::Dictionary info;
};

class MediaTest : public ::testing::Test {
protected:
    void SetUp() override {
        kit::resetSharedInstances();
        clock_ = std::make_shared<kit::ManualClock>();
        loop_ = std::make_shared<kit::RunLoop>(clock_);
        kit::RunLoop::setMain(loop_);
        kit::Value root;
        root["reachability"] = "wifi";
        root["device"]["system_version"] = "7.1";
        kit::Config::setCurrent(kit::Config(root));
        std::string tmpl = (std::filesystem::temp_directory_path() / "qelu-media-XXXXXX").string();
        if (::mkdtemp(tmpl.data())) dir_ = tmpl;
        kit::Home::setRoot(dir_);
    }
    void TearDown() override {
        kit::resetSharedInstances();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    devserver::Server& server() {
        if (!server_) {
            server_ = std::make_unique<devserver::Server>();
            EXPECT_TRUE(server_->start(0));
        }
        return *server_;
    }

    void listen(const std::string& name, const void* sender = nullptr) {
        kit::NotificationCenter::defaultCenter().addObserver(
            token_, name, sender, [this](const kit::Notification& n) { heard_.push_back({n.name, n.object, n.userInfo}); });
    }
    [[nodiscard]] std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& h : heard_) out.push_back(h.name);
        return out;
    }
    bool until(const std::function<bool()>& pred) { return loop_->runUntil(pred, 10.0); }

    std::shared_ptr<kit::ManualClock> clock_;
    std::shared_ptr<kit::RunLoop> loop_;
    std::string dir_;
    std::unique_ptr<devserver::Server> server_;
    std::shared_ptr<int> token_ = std::make_shared<int>(0);
    std::vector<Heard> heard_;
};

} // namespace kit_media_test
