#include <gmock/gmock.h>

#include "refhost/net/tls/SelfSignedCertificate.h"
#include "refhost/net/tls/TlsConnector.h"
#include "tests/TemporaryFolder.h"
#include "tests/refhost/ingest/client/NetworkClient.h"
#include "tests/refhost/rtsp/connection/RtspServerFixture.h"

namespace refhost
{
namespace
{

using test::CameraRequest;
using test::ClientWorld;
using test::NetworkClient;
using testing::HasSubstr;
using Kind = RtspClientEnd::Kind;

/// Reads this project's own server over TLS.
class RtspClientTlsTest : public test::RtspServerFixture
{
protected:
    RtspClientTlsTest()
    {
        config.tls.selfSigned = true;
        config.tls.directory = folder_.path();
        config.tls.port = 0;
        start();
    }

    std::string tlsUrl(const std::string& path = "orv/live/1/0") const
    {
        return "rtsps://127.0.0.1:" + std::to_string(server->tlsPort()) + "/" + path;
    }

    /// The server's.
    std::string fingerprint() const
    {
        SelfSignedCertificate pair;
        TlsContext::Server options;
        std::string error;
        EXPECT_TRUE(pair.prepare(folder_.path(), error)) << error;
        options.certificate = pair.certificate();
        options.key = pair.key();
        return TlsContext::forServer(options, error)->fingerprint();
    }

    /// Reads it with this trust.
    std::unique_ptr<NetworkClient> read(const TlsConnector::Trust& trust)
    {
        TlsContext::Client options;
        options.verify = false;
        std::string error;
        const std::shared_ptr<const TlsContext> context = TlsContext::forClient(options, error);
        auto reader = std::make_unique<NetworkClient>(
            [&](HostResolver& resolver) { return std::make_unique<TlsConnector>(resolver, context, trust); });
        reader->start(tlsUrl());
        return reader;
    }

private:
    TemporaryFolder folder_;
};

TEST_F(RtspClientTlsTest, PlaysFromAServerWhoseCertificateIsPinned)
{
    const auto reader = read({true, fingerprint()});
    ASSERT_TRUE(reader->events.waitPlaying()) << reader->events.end().text;
    EXPECT_THAT(reader->events.described()[0].control, HasSubstr("rtsps://127.0.0.1:"));
    for (int i = 0; i < 20; ++i)
    {
        frame(i == 0, 50);
    }
    EXPECT_TRUE(reader->events.waitPackets(20 * 50));
    EXPECT_TRUE(reader->stopAndWait());
    EXPECT_TRUE(eventually([] { return dispatched() == 0; }));
}

TEST_F(RtspClientTlsTest, AnotherCertificateEndsItAndIsNamed)
{
    for (const TlsConnector::Trust& trust :
         {TlsConnector::Trust{true, std::string(64, 'A')}, TlsConnector::Trust{true, ""}})
    {
        const auto reader = read(trust);
        ASSERT_TRUE(reader->events.waitEnded());
        EXPECT_EQ(reader->events.end().kind, Kind::unreachable);
        EXPECT_THAT(reader->events.end().text, HasSubstr(fingerprint()));
    }
}

TEST(RtspClientOverTls, ItsUrlsSayRtspsAndItsPortIsAnother)
{
    ClientWorld world;
    world.start("RTSPS://guard:s3cret@camera.example/live");
    const auto camera = world.connector.accept();
    EXPECT_THAT(world.connector.asked(), testing::ElementsAre("camera.example:322"));
    EXPECT_EQ(camera->expect("OPTIONS").uri, "rtsps://camera.example/live");
}

TEST(RtspClientOverTls, MediaNeverLeaveTheConnection)
{
    for (const CameraTransport preferred : {CameraTransport::tcp, CameraTransport::udp})
    {
        ClientWorld world;
        world.connector.encrypt();
        world.options.transport = preferred;
        world.start("rtsps://camera.example/live");
        const auto camera = world.connector.accept();
        const CameraRequest setUp = camera->serveUpTo("SETUP");
        EXPECT_THAT(setUp.header("Transport"), HasSubstr("RTP/AVP/TCP"));
        camera->answer(setUp, "461 Unsupported Transport");
        ASSERT_TRUE(world.events.waitEnded());
        EXPECT_EQ(world.events.end().kind, Kind::noUsableTransport);
        EXPECT_EQ(world.events.end().otherTransport, std::nullopt);
    }
}

TEST(RtspClientOverTls, ARedirectToAnUnencryptedUrlIsNotFollowed)
{
    ClientWorld world;
    world.start("rtsps://camera.example/live");
    const auto camera = world.connector.accept();
    camera->answer(camera->expect("OPTIONS"), "302 Found", "Location: rtsp://camera.example:322/live\r\n");
    ASSERT_TRUE(world.events.waitEnded());
    EXPECT_THAT(world.events.end().text, HasSubstr("where they cannot follow"));
}

}  // namespace
}  // namespace refhost
