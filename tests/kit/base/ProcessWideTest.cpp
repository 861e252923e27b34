/*
 * Covers the services that live once per process: the random source, the table of localized texts,
 * the build settings and the log. Tests replace these through setters, use them through free
 * functions, and drop them with resetSharedInstances, after which the next use builds the default
 * again. The text directory, the log sink and the config path given on the command line are set
 * apart from that reset and have to be put back by their own setters.
 */
#include "kit/base/Config.h"
#include "kit/base/FileIO.h"
#include "kit/base/Log.h"
#include "kit/base/Random.h"
#include "kit/base/Shared.h"
#include "kit/base/Strings.h"
#include "kit/base/Text.h"

#include "TempDir.h"
#include "ValuePrint.h"

#include <gtest/gtest.h>

#include <set>

using kit_base_test::TempDir;

namespace {
// The four suite names below are aliases of this one fixture. Its destructor puts back what a test
// may have replaced. Clearing the sink matters most, because the tests' sinks refer to local
// vectors that are gone once the test body ends.
struct Fresh : ::testing::Test {
    ~Fresh() override {
        kit::resetSharedInstances();
        kit::setStringsDirectory({});
        kit::setLogSink(nullptr);
        kit::setLogLevel(kit::LogLevel::Info);
    }
};
using RandomTest = Fresh;
using StringsTest = Fresh;
using ConfigTest = Fresh;
using LogTest = Fresh;
} // namespace

TEST_F(RandomTest, TestsFixTheSequenceAndAResetBringsBackTheSystemSource) {
    kit::setRandomSource(
        std::make_shared<kit::SequenceRandom>(std::vector<std::uint32_t>{7, 0xFFFFFFFF, 12}));
    EXPECT_EQ(kit::random32(), 7u);
    EXPECT_EQ(kit::random32(), 0xFFFFFFFFu);
    // Takes the third value: 12 modulo 10 is 2. The sequence then starts over, so the next draw is
    // 7 again. A bound of 0 gives 0 instead of dividing by zero.
    EXPECT_EQ(kit::randomUniform(10), 2u);
    EXPECT_EQ(kit::random32(), 7u);
    EXPECT_EQ(kit::randomUniform(0), 0u);

    // A sequence of values that are all rejected still ends.
    kit::setRandomSource(std::make_shared<kit::SequenceRandom>(std::vector<std::uint32_t>{0}));
    // 2^32 is not a multiple of 3, so an even draw has to reject some values. With a source that
    // gives nothing but 0 the retries must stop at some point.
    EXPECT_EQ(kit::randomUniform(3), 0u);

    kit::resetSharedInstances();
    std::set<std::uint32_t> seen;
    for (int i = 0; i < 50; ++i)
        seen.insert(kit::random32());
    // The fixed source above would give a single distinct value. The margin of ten leaves room for
    // chance repeats.
    EXPECT_GT(seen.size(), 40u);
    for (int i = 0; i < 100; ++i)
        EXPECT_LT(kit::randomUniform(5), 5u);
}

TEST_F(StringsTest, KeysOfTheTableAndMissingKeys) {
    EXPECT_EQ(kit::localizedString("nonetwork"), "网络不给力，请检查网络连接");
    for (const char* key :
         {"3gwetwork", "share_content", "share_appurl", "share_errortype", "appid", "no_song"}) {
        // A missing key comes back as itself, so a result that differs from the key proves the
        // table has an entry.
        EXPECT_NE(kit::localizedString(key), key) << key;
        EXPECT_FALSE(kit::localizedString(key).empty()) << key;
    }
    EXPECT_EQ(kit::localizedString("appid").find_first_not_of("0123456789"), std::string::npos);
    EXPECT_EQ(kit::localizedString("获取失败!"), "获取失败!");
    EXPECT_EQ(kit::localizedString("no_such_key"), "no_such_key");
}

TEST_F(StringsTest, AnotherDirectoryAndABrokenTable) {
    TempDir dir;
    ASSERT_TRUE(kit::writeFileAtomically(dir.file("zh-Hans.json"),
                                         std::string_view(R"({"nonetwork":"无网络","n":1})")));
    kit::setStringsDirectory(dir.path());
    EXPECT_EQ(kit::localizedString("nonetwork"), "无网络");
    EXPECT_EQ(kit::localizedString("n"), "n"); // only texts count

    std::vector<std::string> logged;
    kit::setLogSink([&](kit::LogLevel, std::string_view, std::string_view m) { logged.emplace_back(m); });
    ASSERT_TRUE(kit::writeFileAtomically(dir.file("zh-Hans.json"), std::string_view("{broken")));
    // Drops the table already read, so the broken file is read on the next lookup. The directory
    // and the sink survive this reset: the lookup falls back to the key, and the failure is logged
    // once.
    kit::resetSharedInstances();
    EXPECT_EQ(kit::localizedString("nonetwork"), "nonetwork");
    EXPECT_EQ(logged.size(), 1u);
}

TEST_F(ConfigTest, TheBuildSettingsFileHasEverythingTheAppReads) {
    auto config = kit::Config::load(kit::sourceDirectory() + "/config/default.json");
    ASSERT_TRUE(config);
    for (const char* name : kit::Config::kHostNames)
        EXPECT_EQ(config->host(name), "http://127.0.0.1:8765") << name;
    EXPECT_EQ(kit::text::utf16Length(config->text("signing_text")), 11u);
    for (const char* key :
         {"push_key", "analytics_key", "wechat_app_id", "qq_app_id", "sina_app_key", "sina_app_secret",
          "sina_redirect_uri", "renren_app_id", "renren_api_key", "bundle.identifier", "bundle.short_version",
          "bundle.build", "app_store.review_url_format", "app_store.app_url_format", "device.mac"})
        EXPECT_FALSE(config->text(key).empty()) << key;
    EXPECT_EQ(config->infoValue("CFBundleDisplayName"), "QeluLyrio");
    EXPECT_EQ(config->infoValue("ChannelId"), "0");
    // The bundle version is answered from bundle.build, so the two cannot drift apart.
    EXPECT_EQ(config->infoValue("CFBundleVersion"), config->text("bundle.build"));
    EXPECT_EQ(config->infoValue("NSSomethingElse"), std::nullopt);
    EXPECT_EQ(config->text("device.system_version"), "7.1");
    EXPECT_EQ(config->at("device.scale")->intValue(), 2);
    // The carrier is present but null, which at() reports as a pointer to a null value; a missing
    // path gives a null pointer.
    ASSERT_NE(config->at("device.carrier"), nullptr);
    EXPECT_TRUE(config->at("device.carrier")->isNull());
    EXPECT_NE(config->text("app_store.app_url_format").find("%@"), std::string::npos);
}

TEST_F(ConfigTest, PathsHostsAndFailures) {
    auto config = kit::Config::parse(
        R"({"hosts":{"content":"http://a/","extra":"http://b"},"n":{"m":{"k":"v"}},"x":1})");
    ASSERT_TRUE(config);
    // The trailing slash is cut, so a path starting with a slash can be appended directly.
    EXPECT_EQ(config->host("content"), "http://a");
    EXPECT_EQ(config->host("missing"), "");
    EXPECT_EQ(config->text("n.m.k"), "v");
    EXPECT_EQ(config->at("n.m.z"), nullptr);
    // x is a number, so a path going below it finds nothing, and reading it as text gives the
    // fallback.
    EXPECT_EQ(config->at("x.y"), nullptr);
    EXPECT_EQ(config->text("x", "fallback"), "fallback");
    // Also answers for hosts the file never named, such as "weibo", and cuts the slash as well.
    config->setAllHosts("http://127.0.0.1:40123/");
    for (const char* name : {"content", "extra", "weibo", "wall"})
        EXPECT_EQ(config->host(name), "http://127.0.0.1:40123");

    std::string error;
    EXPECT_FALSE(kit::Config::parse("[1]", &error));
    EXPECT_FALSE(error.empty());
    TempDir dir;
    EXPECT_FALSE(kit::Config::load(dir.file("none.json"), &error));
    EXPECT_NE(error.find("none.json"), std::string::npos);
}

TEST_F(ConfigTest, CurrentComesFromTheCommandLineOrTheDefaultAndTestsReplaceIt) {
    TempDir dir;
    ASSERT_TRUE(kit::writeFileAtomically(dir.file("c.json"),
                                         std::string_view(R"({"hosts":{"content":"http://x"}})")));
    // Set before the first use of current(), which then loads from this path.
    kit::Config::setCommandLinePath(dir.file("c.json"));
    EXPECT_EQ(kit::Config::defaultPath(), dir.file("c.json"));
    EXPECT_EQ(kit::Config::current().host("content"), "http://x");
    // The fixture does not clear this path, so the test must. The reset that follows is needed as
    // well, or current() would keep the settings it has already loaded.
    kit::Config::setCommandLinePath({});
    kit::resetSharedInstances();
    // The environment variable can point to another file, so the default host is checked only when
    // it is unset.
    if (!std::getenv("QELULYRIO_CONFIG")) {
        EXPECT_EQ(kit::Config::current().host("content"), "http://127.0.0.1:8765");
    }

    kit::Config::setCurrent(*kit::Config::parse(R"({"signing_text":"t"})"));
    EXPECT_EQ(kit::Config::current().text("signing_text"), "t");
}

TEST_F(LogTest, SinkAndLevel) {
    std::vector<std::string> lines;
    kit::setLogSink([&](kit::LogLevel level, std::string_view area, std::string_view m) {
        lines.push_back(std::to_string(int(level)) + " " + std::string(area) + " " + std::string(m));
        // The sink is entered again from within itself, so it must not be called under a lock that
        // cannot be taken twice. The line is stored before the nested call, which puts "again"
        // ahead of "nested", and "nested" logs nothing further, so the recursion ends.
        if (m == "again") kit::logInfo("inner", "nested"); // a sink may log itself
    });
    kit::log(kit::LogLevel::Debug, "a", "hidden");
    kit::logWarning("net", "slow");
    kit::logInfo("x", "again");
    kit::setLogLevel(kit::LogLevel::Debug);
    kit::log(kit::LogLevel::Debug, "a", "shown");
    // The number is the level: Debug 0, Info 1, Warning 2. "hidden" is absent because Debug lies
    // below the default level, Info, until the level is lowered.
    EXPECT_EQ(lines, (std::vector<std::string>{"2 net slow", "1 x again", "1 inner nested", "0 a shown"}));
}
