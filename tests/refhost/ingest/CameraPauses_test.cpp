#include "refhost/ingest/CameraPauses.h"

#include <gtest/gtest.h>

#include "tests/refhost/base/Instants.h"

namespace refhost
{
namespace
{

using namespace std::chrono_literals;
using Kind = RtspClientEnd::Kind;

constexpr const char* mainStream = "rtsp://guard:s3cret@camera.example/main";
constexpr const char* subStream = "rtsp://guard:s3cret@camera.example:554/sub";

RtspClientEnd ended(Kind kind, std::optional<Duration> retryAfter = std::nullopt)
{
    RtspClientEnd end;
    end.kind = kind;
    end.text = "the camera refuses the login";
    end.retryAfter = retryAfter;
    return end;
}

class CameraPausesTest : public testing::Test
{
protected:
    /// Whether the camera is asked, so long after the start.
    bool isAsked(const char* location, Duration at) const
    {
        return pauses.refusal(location, start + at).empty();
    }

    const MonotonicTime start = test::atMs(1'000'000);
    CameraPauses pauses;
};

TEST_F(CameraPausesTest, ALoginThatIsRefusedIsSentMoreAndMoreRarely)
{
    Duration now{};
    for (const Duration expected : {30s, 60s, 120s, 240s, 480s, 480s, 480s})
    {
        EXPECT_TRUE(isAsked(mainStream, now));
        pauses.noteEnd(mainStream, ended(Kind::unauthorized), start + now);
        EXPECT_FALSE(isAsked(mainStream, now));
        EXPECT_FALSE(isAsked(mainStream, now + expected - 1ms));
        now += expected;
    }
    EXPECT_TRUE(isAsked(mainStream, now));
    EXPECT_EQ(pauses.refusal(mainStream, start + now - 1500ms),
              "the camera refuses the login; it is asked again in 2 s");
}

TEST_F(CameraPausesTest, AllStreamsOfACameraShareThePauseOfTheirLogin)
{
    pauses.noteEnd(mainStream, ended(Kind::unauthorized), start);
    pauses.noteEnd(subStream, ended(Kind::unauthorized), start + 1s);
    EXPECT_FALSE(isAsked(subStream, 29s));
    EXPECT_TRUE(isAsked(subStream, 30s)) << "refused at the same time, they count once";
    EXPECT_TRUE(isAsked("rtsp://guard:other@camera.example/main", 0s));
    EXPECT_TRUE(isAsked("rtsp://other:s3cret@camera.example/main", 0s));
    EXPECT_TRUE(isAsked("rtsp://guard:s3cret@camera.example:8554/main", 0s));
    EXPECT_TRUE(isAsked("rtsp://camera.example/main", 0s));
}

TEST_F(CameraPausesTest, ALoginThatIsGoodStartsWithShortPausesAgain)
{
    pauses.noteEnd(mainStream, ended(Kind::unauthorized), start);
    pauses.noteEnd(mainStream, ended(Kind::unauthorized), start + 30s);
    pauses.notePlaying(subStream);
    EXPECT_TRUE(isAsked(mainStream, 31s));
    pauses.noteEnd(mainStream, ended(Kind::unauthorized), start + 31s);
    EXPECT_TRUE(isAsked(mainStream, 61s));
}

TEST_F(CameraPausesTest, ACameraThatSaysHowLongItIsBusyIsLeftAloneForThatLong)
{
    pauses.noteEnd(mainStream, ended(Kind::busy, 20s), start);
    EXPECT_FALSE(isAsked(mainStream, 19s));
    EXPECT_TRUE(isAsked(mainStream, 20s));
    EXPECT_TRUE(isAsked(subStream, 0s)) << "another stream may have room";
    pauses.noteEnd(mainStream, ended(Kind::busy, 24h), start + 20s);
    EXPECT_FALSE(isAsked(mainStream, 20s + CameraPauses::maxPause - 1s));
    EXPECT_TRUE(isAsked(mainStream, 20s + CameraPauses::maxPause)) << "not for as long as a liar says";
}

TEST_F(CameraPausesTest, OtherEndsCauseNoPause)
{
    for (const Kind kind : {Kind::unreachable, Kind::notFound, Kind::noUsableTransport, Kind::busy,
                            Kind::protocolError, Kind::timedOut, Kind::silent, Kind::endedByCamera})
    {
        pauses.noteEnd(mainStream, ended(kind), start);
        EXPECT_TRUE(isAsked(mainStream, 0s));
    }
    pauses.noteEnd(mainStream, ended(Kind::busy, 0s), start);
    EXPECT_TRUE(isAsked(mainStream, 0s));
}

TEST_F(CameraPausesTest, TooManyCamerasAreNotNoted)
{
    for (std::size_t i = 0; i <= CameraPauses::maxCameras; ++i)
    {
        pauses.noteEnd("rtsp://a:b@c" + std::to_string(i) + "/", ended(Kind::unauthorized), start);
    }
    EXPECT_FALSE(isAsked("rtsp://a:b@c0/", 0s));
    EXPECT_TRUE(isAsked(("rtsp://a:b@c" + std::to_string(CameraPauses::maxCameras) + "/").c_str(), 0s));
}

}  // namespace
}  // namespace refhost
