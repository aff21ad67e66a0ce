#include <gmock/gmock.h>

#include "refhost/access/DigestAuth.h"
#include "tests/refhost/ingest/client/ScriptedCamera.h"

namespace refhost
{
namespace
{

using test::CameraRequest;
using test::ClientWorld;
using test::ScriptedCamera;
using testing::HasSubstr;
using testing::Not;
using Kind = RtspClientEnd::Kind;

constexpr const char* demand = "WWW-Authenticate: Digest realm=\"cam\", nonce=\"n1\", qop=\"auth\"\r\n";
constexpr const char* newDemand = "WWW-Authenticate: Digest realm=\"cam\", nonce=\"n2\", qop=\"auth\"\r\n";
constexpr const char* staleDemand = "WWW-Authenticate: Digest realm=\"cam\", nonce=\"n2\", stale=true\r\n";

/// Whether the request has the right answer to a demand with that nonce.
bool isLoggedIn(const CameraRequest& request, const std::string& nonce)
{
    const std::string text = request.header("Authorization");
    DigestAuth::Answer answer;
    return text.rfind("Digest ", 0) == 0 && DigestAuth::parse(std::string_view(text).substr(7), answer) &&
           answer.nonce == nonce && answer.uri == request.uri &&
           answer.response ==
               DigestAuth::expected(answer,
                                    DigestAuth::secret(answer.algorithm, "guard", answer.realm, "s3cret"),
                                    request.method);
}

/// Plays, with the login demanded at DESCRIBE.
std::unique_ptr<ScriptedCamera> playLoggedIn(ClientWorld& world)
{
    auto camera = world.startAndAccept();
    camera->serve("OPTIONS");
    camera->answer(camera->expect("DESCRIBE"), "401 Unauthorized", demand);
    EXPECT_TRUE(isLoggedIn(camera->serve("DESCRIBE", "", ClientWorld::oneTrack), "n1"));
    EXPECT_TRUE(isLoggedIn(camera->serve("SETUP", "Session: 1;timeout=2\r\n"), "n1"));
    EXPECT_TRUE(isLoggedIn(camera->serve("PLAY"), "n1"));
    EXPECT_TRUE(world.events.waitPlaying());
    return camera;
}

TEST(RtspClientLogin, StaysLoggedInOnceAsked)
{
    ClientWorld world;
    const auto camera = playLoggedIn(world);
    EXPECT_TRUE(isLoggedIn(camera->serve("OPTIONS"), "n1"));
}

TEST(RtspClientLogin, TheAnswerCountsItsUses)
{
    ClientWorld world;
    const auto camera = world.startAndAccept();
    camera->answer(camera->expect("OPTIONS"), "401 Unauthorized", demand);
    EXPECT_THAT(camera->serve("OPTIONS").header("Authorization"), HasSubstr("nc=00000001"));
    EXPECT_THAT(camera->serve("DESCRIBE").header("Authorization"), HasSubstr("nc=00000002"));
}

TEST(RtspClientLogin, ANonceThatIsUsedUpIsReplacedInTheMiddleOfASession)
{
    for (const char* next : {staleDemand, newDemand})
    {
        ClientWorld world;
        const auto camera = playLoggedIn(world);
        camera->answer(camera->expect("OPTIONS"), "401 Unauthorized", next);
        EXPECT_TRUE(isLoggedIn(camera->serve("OPTIONS"), "n2")) << next;
        EXPECT_TRUE(isLoggedIn(camera->serve("OPTIONS"), "n2")) << next;
        EXPECT_EQ(world.state(), RtspClientState::playing);
    }
}

TEST(RtspClientLogin, APasswordThatIsRefusedIsNotTriedAgain)
{
    for (const char* next : {demand, newDemand})
    {
        ClientWorld world;
        const auto camera = world.startAndAccept();
        camera->answer(camera->expect("OPTIONS"), "401 Unauthorized", demand);
        camera->answer(camera->expect("OPTIONS"), "401 Unauthorized", next);
        // Some let nobody in who has not described.
        camera->answer(camera->expect("DESCRIBE"), "401 Unauthorized", next);
        ASSERT_TRUE(world.events.waitEnded());
        EXPECT_EQ(world.events.end().kind, Kind::unauthorized);
        EXPECT_EQ(world.events.end().text, "wrong password or user name");
        EXPECT_TRUE(camera->waitClosed());
    }
}

TEST(RtspClientLogin, AStaleNonceIsReplacedOnceForARequest)
{
    ClientWorld world;
    const auto camera = world.startAndAccept();
    camera->serve("OPTIONS");
    camera->answer(camera->expect("DESCRIBE"), "401 Unauthorized", demand);
    camera->answer(camera->expect("DESCRIBE"), "401 Unauthorized", staleDemand);
    EXPECT_TRUE(isLoggedIn(camera->expect("DESCRIBE"), "n2"));
    camera->send("RTSP/1.0 401 Unauthorized\r\n" + std::string(staleDemand) + "\r\n");
    ASSERT_TRUE(world.events.waitEnded());
    EXPECT_EQ(world.events.end().kind, Kind::unauthorized);
}

TEST(RtspClientLogin, BasicServesWhereNothingElseIsOffered)
{
    ClientWorld world;
    const auto camera = world.startAndAccept();
    camera->answer(camera->expect("OPTIONS"), "401 Unauthorized", "WWW-Authenticate: Basic realm=\"x\"\r\n");
    EXPECT_EQ(camera->expect("OPTIONS").header("Authorization"), "Basic Z3VhcmQ6czNjcmV0");
}

TEST(RtspClientLogin, OfSeveralDemandsTheSafestIsMet)
{
    ClientWorld world;
    const auto camera = world.startAndAccept();
    camera->answer(
        camera->expect("OPTIONS"), "401 Unauthorized",
        "WWW-Authenticate: Basic realm=\"x\"\r\nWWW-Authenticate: Digest realm=\"x\", nonce=\"n1\", "
        "Digest realm=\"x\", nonce=\"n2\", algorithm=SHA-256\r\n");
    EXPECT_TRUE(isLoggedIn(camera->expect("OPTIONS"), "n2"));
}

TEST(RtspClientLogin, ACameraThatClosesBehindItsDemandIsCalledAgainWithTheLogin)
{
    ClientWorld world;
    const auto first = world.startAndAccept();
    first->serve("OPTIONS");
    first->answer(first->expect("DESCRIBE"), "401 Unauthorized",
                  std::string("Connection: close\r\n") + demand);
    first->stream().endWriting();
    const auto second = world.connector.accept();
    EXPECT_TRUE(isLoggedIn(second->serve("DESCRIBE", "", ClientWorld::oneTrack), "n1"));
    second->serve("SETUP");
}

TEST(RtspClientLogin, WithoutAUserADemandIsTheEnd)
{
    ClientWorld world;
    world.start("rtsp://camera.example/live");
    const auto camera = world.connector.accept();
    camera->answer(camera->expect("OPTIONS"), "401 Unauthorized", demand);
    camera->answer(camera->expect("DESCRIBE"), "401 Unauthorized", demand);
    ASSERT_TRUE(world.events.waitEnded());
    EXPECT_EQ(world.events.end().kind, Kind::unauthorized);
    EXPECT_EQ(world.events.end().text,
              "the camera demands a login, and the location has no user name and password");
}

TEST(RtspClientLogin, NoReasonShowsCredentials)
{
    for (const char* status : {"500 rtsp://guard:s3cret@camera.example/", "400 Authorization: s3cret",
                               "401 rtsp://guard:s3cret@camera.example/"})
    {
        ClientWorld world;
        const auto camera = world.startAndAccept();
        camera->serve("OPTIONS");
        camera->answer(camera->expect("DESCRIBE"), status);
        ASSERT_TRUE(world.events.waitEnded());
        EXPECT_THAT(world.events.end().text, Not(HasSubstr("s3cret")));
    }
    ClientWorld world;
    world.connector.refuse("cannot connect");
    world.start("rtsp://guard:s3cret@camera.example:99999/");
    ASSERT_TRUE(world.events.waitEnded());
    EXPECT_EQ(world.events.end().text, "the camera's URL cannot be read");
}

TEST(RtspClientRedirect, IsFollowedWithoutCredentials)
{
    ClientWorld world;
    const auto first = world.startAndAccept();
    first->serve("OPTIONS");
    first->answer(first->expect("DESCRIBE"), "401 Unauthorized", demand);
    first->answer(first->expect("DESCRIBE"), "302 Found",
                  "Location: rtsp://guard:other@10.9.8.7:8554/there\r\n");
    EXPECT_TRUE(first->waitClosed());
    const auto second = world.connector.accept();
    EXPECT_THAT(world.connector.asked(), testing::ElementsAre("camera.example:554", "10.9.8.7:8554"));
    second->serve("OPTIONS");
    const CameraRequest describe = second->expect("DESCRIBE");
    EXPECT_EQ(describe.uri, "rtsp://10.9.8.7:8554/there");
    EXPECT_EQ(describe.header("Authorization"), "");
    second->answer(describe, "401 Unauthorized", demand);
    ASSERT_TRUE(world.events.waitEnded());
    EXPECT_EQ(world.events.end().kind, Kind::unauthorized);
    EXPECT_EQ(world.events.end().text, "the camera demands a login at 10.9.8.7, which gets none");
}

TEST(RtspClientRedirect, OnTheSameHostAndPortKeepsTheLogin)
{
    for (const char* location : {"/there", "rtsp://Camera.Example/there", "RTSP://camera.example:554/there"})
    {
        ClientWorld world;
        const auto first = world.startAndAccept();
        first->answer(first->expect("OPTIONS"), "301 Moved Permanently",
                      std::string("Location: ") + location + "\r\n");
        const auto second = world.connector.accept();
        second->answer(second->expect("OPTIONS"), "401 Unauthorized", demand);
        const CameraRequest options = second->expect("OPTIONS");
        EXPECT_THAT(options.uri, testing::EndsWith("/there")) << location;
        EXPECT_TRUE(isLoggedIn(options, "n1")) << location;
    }
}

TEST(RtspClientRedirect, AnotherPortOfTheSameHostGetsNoLogin)
{
    ClientWorld world;
    const auto first = world.startAndAccept();
    first->answer(first->expect("OPTIONS"), "302 Found", "Location: rtsp://camera.example:8000/\r\n");
    const auto second = world.connector.accept();
    second->answer(second->expect("OPTIONS"), "401 Unauthorized", demand);
    EXPECT_EQ(second->expect("DESCRIBE").header("Authorization"), "");
}

TEST(RtspClientRedirect, GoesOnFiveTimesAtMost)
{
    ClientWorld world;
    world.start();
    for (int i = 0; i < 6; ++i)
    {
        const auto camera = world.connector.accept();
        camera->answer(camera->expect("OPTIONS"), "302 Found", "Location: rtsp://a.example/\r\n");
    }
    ASSERT_TRUE(world.events.waitEnded());
    EXPECT_EQ(world.events.end().kind, Kind::protocolError);
    EXPECT_THAT(world.events.end().text, HasSubstr("in circles"));
}

TEST(RtspClientRedirect, IsNotFollowedWhereItCannotBe)
{
    for (const char* location : {"", "http://a.example/", "rtsps://a.example/", "ftp:", "rtsp://",
                                 "rtsp:///x", "rtsp://a.example:0/", "there", "rtsp://guard:s3cret@a b/"})
    {
        ClientWorld world;
        const auto camera = world.startAndAccept();
        camera->answer(camera->expect("OPTIONS"), "302 Found", std::string("Location: ") + location + "\r\n");
        ASSERT_TRUE(world.events.waitEnded()) << location;
        EXPECT_EQ(world.events.end().kind, Kind::protocolError) << location;
        EXPECT_EQ(world.events.end().status, 302) << location;
        EXPECT_THAT(world.events.end().text, Not(HasSubstr("s3cret"))) << location;
    }
}

}  // namespace
}  // namespace refhost
