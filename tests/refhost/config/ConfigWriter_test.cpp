#include "refhost/config/ConfigWriter.h"

#include <gmock/gmock-matchers.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "refhost/config/ConfigKeys.h"
#include "refhost/config/ConfigReader.h"
#include "refhost/config/ConfigSections.h"

namespace refhost
{
namespace
{

using testing::HasSubstr;
using testing::Not;

void expectReadsBack(const ServerConfig& config)
{
    const std::string text = ConfigWriter::write(config);
    const ConfigResult result = ConfigReader::read(text);
    for (const ConfigProblem& problem : result.problems)
    {
        ADD_FAILURE() << problem.toString("dump") << "\n" << text;
    }
    ASSERT_TRUE(result.config.has_value());
    EXPECT_EQ(*result.config, config) << text;
}

ServerConfig withEverythingChanged()
{
    ServerConfig config = ServerConfig::embedded();
    config.listen = "::1";
    config.port = 0;
    config.rtpPort = 5004;
    config.threads = 3;
    config.logLevel = "trace";
    config.realm = "somewhere else";
    config.digestWithoutQop = false;
    config.sandbox = false;
    config.segmentationOffload = false;
    config.gopCache = false;
    config.start = "paced";
    config.startRate = 7;
    config.linger = 0;
    int value = 100;
    for (const ConfigKey<LimitsConfig>& key : configKeys<LimitsConfig>())
    {
        const auto& number = std::get<NumberSetting<LimitsConfig>>(key.setting);
        number.value.in(config.limits) = std::max(number.min, value++);
    }
    config.cameras[0].name = "quotes \" and \\ and \u00e4 # [x] = '";
    config.cameras[0].talkBack = Codec::pcma;
    config.talkBack = {"mix", "wav", "/tmp/talk.wav", 8000, 2, 0};
    config.multicast = {"239.1.0.0/16", 6000, 16, "eth0"};
    config.liveController = "both";
    config.mtu = 1500;
    config.cameras[0].streams[0].multicast = "239.2.3.4:7000";
    config.recording = {"/somewhere/else", 60, 0, 7200, "7%"};
    config.cameras[0].maxSize = 1500;
    config.cameras[0].streams[1].record = RecordMode::always;
    StreamConfig launch;
    launch.id = 7;
    launch.source = {SourceConfig::Kind::launch, "videotestsrc\n\t! x264enc name=video"};
    launch.videoCodec = Codec::h265;
    launch.audioCodec = std::nullopt;
    StreamConfig other;
    other.source = {SourceConfig::Kind::rtsp, "rtsp://192.0.2.1:554/a?b=c"};
    other.width = 16;
    config.cameras.push_back({99, "", {launch, other}});
    return config;
}

// `text` is the dump from the section's heading on.
template <typename Section>
void expectExplained(const std::string& text)
{
    for (const ConfigKey<Section>& key : configKeys<Section>())
    {
        const std::size_t place = text.find(std::string(key.name) + " = ");
        ASSERT_NE(place, std::string::npos) << key.name;
        const std::string firstWords(key.meaning.substr(0, 20));
        EXPECT_LT(text.rfind("# " + firstWords, place), place) << key.name;
    }
    eachSectionIn<Section>(
        [&](const auto& within)
        {
            const std::size_t place = text.find(within.heading() + "\n");
            ASSERT_NE(place, std::string::npos) << within.heading();
            expectExplained<ValuesOf<decltype(within)>>(text.substr(place));
        });
}

TEST(ConfigWriter, HidesWhatHooksRun)
{
    ServerConfig config;
    config.hooks.cameraUp = "curl -H 'Authorization: Bearer 12345' https://example.invalid/";
    const std::string text = ConfigWriter::write(config);
    EXPECT_THAT(text, HasSubstr("on-camera-up = \"…\"  # hidden: put it in"));
    EXPECT_THAT(text, HasSubstr("on-camera-down = \"\"\n"));
    EXPECT_THAT(text, testing::Not(HasSubstr("12345")));
}

TEST(ConfigWriter, DumpReadsBackToTheSameConfiguration)
{
    expectReadsBack(ServerConfig::embedded());
    expectReadsBack(withEverythingChanged());
}

TEST(ConfigWriter, WritesARenamedKeyUnderItsNewNameOnly)
{
    const std::string text = ConfigWriter::write(ServerConfig::embedded());
    EXPECT_THAT(text, HasSubstr("\ntalk-senders = 16\n"));
    EXPECT_THAT(text, Not(HasSubstr("talkers")));
    EXPECT_THAT(ConfigWriter::manual(), HasSubstr("Formerly `talkers`."));
}

TEST(ConfigWriter, ExplainsEveryKey)
{
    const std::string text = ConfigWriter::write(ServerConfig::embedded());
    expectExplained<ServerConfig>(text);
    EXPECT_THAT(text, HasSubstr("(0 to 65535; default 8554)\nport = 8554\n"));
}

TEST(ConfigWriter, WritesNoCredentials)
{
    ServerConfig config = ServerConfig::embedded();
    config.users = {{"admin", "hush1"}, {"guest", "hush2"}};
    config.cameras[0].streams[0].source = {SourceConfig::Kind::rtsp,
                                           "rtsp://u:hush3@192.0.2.1/?password=hush4"};
    config.cameras[0].streams[1].source = {SourceConfig::Kind::launch,
                                           "rtspsrc user-pw=hush5 ! a name=video"};
    const std::string text = ConfigWriter::write(config);
    EXPECT_THAT(text, Not(HasSubstr("hush")));
    EXPECT_THAT(text, HasSubstr("name = \"guest\""));
    EXPECT_THAT(text, HasSubstr("rtsp://***@192.0.2.1/"));
}

TEST(ConfigWriter, DumpWithMaskedCredentialsIsRefusedWithLineAndColumn)
{
    ServerConfig config = ServerConfig::embedded();
    config.users = {{"admin", "hush"}};
    config.cameras[0].streams[0].source = {SourceConfig::Kind::rtsp, "rtsp://u:hush@192.0.2.1/"};
    const ConfigResult result = ConfigReader::read(ConfigWriter::write(config));
    ASSERT_EQ(result.problems.size(), 2U);
    EXPECT_THAT(result.problems[0].message, HasSubstr("has no password"));
    EXPECT_THAT(result.problems[1].message, HasSubstr("credentials masked"));
}

// With OV_UPDATE_MANUAL=1 in the environment the manual is rewritten instead of compared.
TEST(ConfigWriter, ManualHasEveryKeyOfTheProgram)
{
    const std::string path = OV_SOURCE_DIR "/docs/configuration.md";
    const std::string begin = "<!-- keys: made by ConfigWriter -->\n";
    const std::string end = "<!-- end of keys -->\n";
    std::stringstream manual;
    manual << std::ifstream(path).rdbuf();
    std::string text = manual.str();
    const std::size_t first = text.find(begin);
    const std::size_t last = text.find(end);
    ASSERT_NE(first, std::string::npos);
    ASSERT_NE(last, std::string::npos);
    const std::size_t start = first + begin.size();
    if (std::getenv("OV_UPDATE_MANUAL") != nullptr)
    {
        std::ofstream(path) << text.replace(start, last - start, ConfigWriter::manual());
        return;
    }
    EXPECT_EQ(text.substr(start, last - start), ConfigWriter::manual());
}

TEST(ConfigWriter, ExampleIsAValidConfiguration)
{
    const ConfigResult result = ConfigReader::readFile(OV_SOURCE_DIR "/packaging/ovrtspd.toml");
    for (const ConfigProblem& problem : result.problems)
    {
        ADD_FAILURE() << problem.toString("packaging/ovrtspd.toml");
    }
    EXPECT_TRUE(result.config.has_value());
}

TEST(ConfigReader, AcceptsEveryExampleOfTheDocumentation)
{
    const std::string begin = "```toml\n";
    int examples = 0;
    for (const auto& entry : std::filesystem::directory_iterator(OV_SOURCE_DIR "/docs"))
    {
        if (entry.path().extension() != ".md")
        {
            continue;
        }
        std::stringstream page;
        page << std::ifstream(entry.path()).rdbuf();
        const std::string text = page.str();
        for (std::size_t at = text.find(begin); at != std::string::npos; at = text.find(begin, at + 1))
        {
            const std::size_t start = at + begin.size();
            ++examples;
            const ConfigResult result =
                ConfigReader::read(text.substr(start, text.find("```", start) - start));
            for (const ConfigProblem& problem : result.problems)
            {
                ADD_FAILURE() << problem.toString(entry.path().string() + ", the example");
            }
        }
    }
    EXPECT_GE(examples, 2);
}

}  // namespace
}  // namespace refhost
