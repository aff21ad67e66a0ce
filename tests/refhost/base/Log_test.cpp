#include "refhost/base/Log.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "refhost/base/CredentialMask.h"

namespace refhost
{
namespace
{

struct Case
{
    std::string text;
    std::string masked;
};

std::string captured(const std::string& message)
{
    testing::internal::CaptureStderr();
    Log::warning("{}", message);
    return testing::internal::GetCapturedStderr();
}

TEST(Log, MasksUserInformationOfUrls)
{
    const std::vector<Case> cases{
        {"rtsp://user:pass@host/path", "rtsp://***@host/path"},
        {"rtsp://user@host:554/", "rtsp://***@host:554/"},
        {"rtsp://admin:p@ss:w?rd@host", "rtsp://***@host"},
        {"rtsp://admin:p@ss:w?rd@host:554/a?b=c", "rtsp://***@host:554/a?b=c"},
        {"rtsp://admin:p@ss:w#rd@[::1]:554/", "rtsp://***@[::1]:554/"},
        {"rtsp://:@:/?#@host/x", "rtsp://***@host/x"},
        {"https://admin:p@ss:w?rd@host/", "https://***@host/"},
        {"'rtsp://u:p@h', 'rtsp://u:q@i'", "'rtsp://***@h', 'rtsp://***@i'"},
        {"rtsp://a@b:c@host", "rtsp://***@host"},
        {"rtsp://user:pa/ss@host/x", "rtsp://***@host/x"},
        {"rtsp://user:pa?s#s@host/x", "rtsp://***@host/x"},
        {"rtsp://admin:p@ss?tail@host/x", "rtsp://***@host/x"},
        {"rtsp://admin:p@ss#tail@host/x", "rtsp://***@host/x"},
        {"rtsp://admin:p@ss/tail@host/x", "rtsp://***@host/x"},
        {"rtsp://admin:123/tail@host/x", "rtsp://***@host/x"},
        {"rtsp://ad/min:tail@host/x", "rtsp://***@host/x"},
        {"rtsp://user:p'w\"d@host/x", "rtsp://***@host/x"},
        {"location=\"rtsp://u:p w@h/\" ! fakesink", "location=\"rtsp://***@h/\" ! fakesink"},
        {"see <rtsps://u:p@h/> and \"http://u:p@h\"", "see <rtsps://***@h/> and \"http://***@h\""},
        {"location=rtsp://u:p@h/ ! fakesink", "location=rtsp://***@h/ ! fakesink"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(Log::mask(c.text), c.masked) << c.text;
    }
}

TEST(Log, MasksTheValuesOfSecretParameters)
{
    const std::vector<Case> cases{
        {"http://h/?user=a&password=b&x=1", "http://h/?user=a&password=***&x=1"},
        {"rtspsrc user-id=a user-pw=b latency=0", "rtspsrc user-id=a user-pw=*** latency=0"},
        {"user-pw=\"b c\" latency=0", "user-pw=\"***\" latency=0"},
        {"Password = 'b c'", "Password = '***'"},
        {"PWD=b", "PWD=***"},
        {"Authorization: Basic YTpi\r\nCSeq: 1", "Authorization: ***\r\nCSeq: 1"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(Log::mask(c.text), c.masked) << c.text;
    }
}

TEST(Log, LeavesTextWithoutSecretsUnchanged)
{
    for (const std::string text : {"", "=", "rtsp://", "://", "rtsp://host/a@b", "rtsp://[::1]:554/a@b",
                                   "rtsp://host:554/a", "compass=north", "a@b", "password", "password="})
    {
        EXPECT_EQ(Log::mask(text), text);
    }
}

TEST(Log, MasksAllUserInformationOfATextThatIsOneUrl)
{
    for (const std::string secret : {"u:p", "u:p w", "u:\"'<>", "u:p@x?y#z/", "u:\tp\n", "u p:", ":@:"})
    {
        const std::string url = "rtsp://" + secret + "@host/x";
        EXPECT_EQ(Log::userInfo(url), secret);
        EXPECT_EQ(Log::maskUrl(url), "rtsp://***@host/x") << secret;
    }
    EXPECT_EQ(Log::maskUrl("rtspsrc location=rtsp://u:p@h"), "rtspsrc location=rtsp://***@h");
    EXPECT_EQ(Log::maskUrl("/a path/with@sign"), "/a path/with@sign");
    EXPECT_EQ(Log::userInfo("rtsp://host/path"), "");
}

TEST(Log, MasksHiddenTextsEverywhere)
{
    Log::hide("gate:one two");
    Log::hide("");
    EXPECT_EQ(Log::mask("cannot open rtsp://gate:one two@host, gate:one two"),
              "cannot open rtsp://***@host, ***");
}

TEST(Log, MasksThePasswordInEveryPrefixOfAUrlThatReachesTheHost)
{
    const std::string url = "rtsp://user:secret@192.0.2.1:554/a?password=secret";
    for (std::size_t length = url.find('@') + 1; length <= url.size(); ++length)
    {
        const std::string masked = Log::mask(url.substr(0, length));
        EXPECT_EQ(masked.find("sec"), std::string::npos) << masked;
    }
}

/// Pseudo-random text of those characters that URLs give a meaning to, and some others.
std::string oddPassword(std::mt19937& random)
{
    constexpr std::string_view characters = "@:/?#[]%&=+;,.!*()-_~azAZ09";
    std::string text = "tail";
    const std::size_t size = random() % 12;
    for (std::size_t i = 0; i < size; ++i)
    {
        text.insert(random() % (text.size() + 1), 1, characters[random() % characters.size()]);
    }
    return text;
}

TEST(Log, NoPartOfAPasswordIsEverLeft)
{
    std::mt19937 random(1);
    for (int i = 0; i < 20000; ++i)
    {
        const std::string secret = "user:" + oddPassword(random);
        for (const std::string& text :
             {"rtsp://" + secret + "@host/path", "x rtsps://" + secret + "@10.0.0.1:554/a?b=c y",
              "\"http://" + secret + "@host/\"", "rtsp://" + secret + "@host"})
        {
            const std::string masked = Log::mask(text);
            const std::string start = text.substr(0, text.find("://") + 3);
            const std::string end = text.substr(text.find(secret) + secret.size());
            ASSERT_EQ(masked, fmt::format("{}***{}", start, end)) << text;
            ASSERT_EQ(Log::mask(masked), masked) << "masked once more it is the same";
            ASSERT_EQ(Log::safe(text), masked);
        }
        const std::string url = "rtsp://" + secret + "@host/path";
        ASSERT_EQ(Log::maskUrl(url), "rtsp://***@host/path");
        if (i % 200 == 0)
        {
            ASSERT_EQ(captured(url).find(secret), std::string::npos);
        }
        const std::string escaped = CredentialMask::escapedUserInfo(url);
        ASSERT_EQ(escaped.find_first_of("@/?#[]", 7), escaped.size() - std::string("@host/path").size())
            << url;
    }
}

TEST(Log, EveryLineIsMaskedWhoeverWritesIt)
{
    EXPECT_EQ(captured("cannot open rtsp://admin:p@ss:w?rd@host/x").find("rd@"), std::string::npos);
    EXPECT_NE(captured("cannot open rtsp://admin:p@ss:w?rd@host/x").find("rtsp://***@host/x"),
              std::string::npos);
    EXPECT_EQ(captured("Authorization: Basic YTpi").find("YTpi"), std::string::npos);
}

TEST(Log, UserInformationIsEscapedForOtherPrograms)
{
    const std::vector<Case> cases{{"rtsp://admin:p@ss:w?rd@host/x", "rtsp://admin:p%40ss%3aw%3frd@host/x"},
                                  {"rtsp://admin:p%40ss@host/x", "rtsp://admin:p%40ss@host/x"},
                                  {"rtsp://admin:100%@host/x", "rtsp://admin:100%25@host/x"},
                                  {"rtsp://admin:a b@host/x", "rtsp://admin:a%20b@host/x"},
                                  {"rtsp://host/a@b", "rtsp://host/a@b"},
                                  {"rtsp://host/", "rtsp://host/"}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(CredentialMask::escapedUserInfo(c.text), c.masked);
    }
}

TEST(Log, SafeTextHasNoControlCharactersAndNoBytesAbove126)
{
    EXPECT_EQ(Log::safe("a\r\nb\x1b[31m\x7f\xc3\xa4"), "a\\x0d\\x0ab\\x1b[31m\\x7f\\xc3\\xa4");
    EXPECT_EQ(Log::safe(std::string("a\0b", 3)), "a\\x00b");
}

TEST(Log, SafeTextIsBounded)
{
    EXPECT_EQ(Log::safe("abcdef", 6), "abcdef");
    EXPECT_EQ(Log::safe("abcdefg", 6), "abcdef…");
    EXPECT_LE(Log::safe(std::string(1000000, '\n')).size(), 210U);
}

TEST(Log, CuttingNeverRevealsAPassword)
{
    const std::string url = "rtsp://user:secret" + std::string(100000, 'x') + "@host/";
    EXPECT_EQ(Log::safe(url), "rtsp://***");
    const std::string withText = std::string(190, 'a') + " rtsp://user:secret@host/";
    EXPECT_EQ(Log::safe(withText).find("secret"), std::string::npos);
}

TEST(Log, HostileTextIsMaskedInLinearTime)
{
    for (const std::string pattern : {"://", "=", " = ", "://a:b/", "password=", "a=\"", "Authorization:"})
    {
        std::string text;
        while (text.size() < 200000)
        {
            text += pattern;
        }
        EXPECT_LE(Log::safe(text).size(), 900U) << pattern;
    }
}

TEST(Log, WritesOneLineWithTimeAndLevelForAnyMessage)
{
    const std::string line = captured("first\nsecond\r\x1b");
    EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1);
    EXPECT_NE(line.find("first\\x0asecond\\x0d\\x1b\n"), std::string::npos) << line;
    EXPECT_NE(line.find(" warning "), std::string::npos) << line;
    EXPECT_EQ(line[4], '-');
    EXPECT_EQ(line[10], 'T');
}

TEST(Log, DropsMessagesBelowItsLevel)
{
    Log::setLevel(Log::Level::error);
    EXPECT_EQ(captured("unseen"), "");
    EXPECT_FALSE(Log::enabled(Log::Level::warning));
    EXPECT_TRUE(Log::enabled(Log::Level::error));
    Log::setLevel(Log::Level::off);
    EXPECT_FALSE(Log::enabled(Log::Level::error));
    EXPECT_FALSE(Log::enabled(Log::Level::off));
    Log::setLevel(Log::Level::info);
}

TEST(Log, FindsLevelsByName)
{
    EXPECT_EQ(Log::levelNamed("trace"), Log::Level::trace);
    EXPECT_EQ(Log::levelNamed("warning"), Log::Level::warning);
    EXPECT_EQ(Log::levelNamed("off"), Log::Level::off);
    EXPECT_EQ(Log::levelNamed("Warning"), std::nullopt);
    EXPECT_EQ(Log::levelNamed(""), std::nullopt);
}

TEST(Log, FaultyFormatIsWrittenRatherThanThrown)
{
    testing::internal::CaptureStderr();
    const std::string format = "no such argument {}";
    EXPECT_NO_THROW(Log::info(fmt::runtime(format)));
    EXPECT_NE(testing::internal::GetCapturedStderr().find(format), std::string::npos);
}

// Last, because it leaves the list full.
TEST(Log, NumberOfHiddenTextsIsBounded)
{
    for (std::size_t i = 0; i < CredentialMask::maxHidden + 10; ++i)
    {
        Log::hide("hidden-" + std::to_string(i) + ":");
    }
    EXPECT_EQ(Log::mask("hidden-0:"), "***");
    const std::string beyond = "hidden-" + std::to_string(CredentialMask::maxHidden + 9) + ":";
    EXPECT_EQ(Log::mask(beyond), beyond);
}

}  // namespace
}  // namespace refhost
