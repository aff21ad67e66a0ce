#pragma once

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "refhost/ingest/client/RtspClient.h"
#include "tests/refhost/net/MemoryStream.h"
#include "tests/refhost/threads/LoopHelpers.h"

namespace refhost
{
namespace test
{

/// One request as a camera gets it.
struct CameraRequest
{
    std::string method;
    std::string uri;
    std::map<std::string, std::string> headers;  ///< names as they were sent

    std::string header(const std::string& name) const;
};

/// The camera's side of one connection, played by the test.
class ScriptedCamera
{
public:
    static constexpr const char* oneTrack =
        "v=0\r\ns=x\r\nm=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\na=control:track1\r\n";
    static constexpr const char* twoTracks =
        "v=0\r\ns=x\r\na=control:*\r\nm=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\na=control:track1\r\n"
        "m=audio 0 RTP/AVP 8\r\na=control:track2\r\n";

    explicit ScriptedCamera(std::shared_ptr<MemoryStream> stream);

    /// The next request; interleaved packets before it are kept for packets(). An empty one when none comes.
    CameraRequest request();
    /// The same, and expects its method.
    CameraRequest expect(const std::string& method);

    /// \param headers  lines, each with its CRLF
    void answer(const CameraRequest& request, const std::string& status, const std::string& headers = "",
                const std::string& body = "");
    /// Expects a method and answers it with 200.
    CameraRequest serve(const std::string& method, const std::string& headers = "",
                        const std::string& body = "");
    /// Serves what comes before `method` and returns that request. \param description  of one track
    CameraRequest serveUpTo(const std::string& method, const std::string& description = oneTrack);
    /// Serves OPTIONS, DESCRIBE, one SETUP for each track and PLAY.
    void servePlaying(const std::string& description, int tracks);

    void send(std::string_view bytes);
    static std::string packet(int channel, std::string_view payload);
    /// What came interleaved until now.
    std::vector<std::string> packets() const
    {
        return packets_;
    }

    MemoryStream& stream()
    {
        return *stream_;
    }
    /// Waits until the client has closed the connection.
    bool waitClosed();

private:
    bool readMore();

    const std::shared_ptr<MemoryStream> stream_;
    std::string received_;
    std::vector<std::string> packets_;
};

/// Connects to the test, as if over loopback.
class MemoryConnector final : public StreamConnector
{
public:
    explicit MemoryConnector(std::size_t bytesAtOnce) : bytesAtOnce_(bytesAtOnce) {}

    std::unique_ptr<Attempt> connect(EventLoop& loop, const std::string& host, int port, Duration timeout,
                                     Connected connected) override;

    /// From now on there is no connection, with this error.
    void refuse(const std::string& error);
    /// From now on connecting takes for ever.
    void stall();
    /// From now on connections are encrypted, as they say.
    void encrypt();

    /// The next connection's camera, in the order of connecting.
    std::unique_ptr<ScriptedCamera> accept();
    /// "host:port" of every connection that was asked for.
    std::vector<std::string> asked() const;

private:
    const std::size_t bytesAtOnce_;
    mutable std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<std::shared_ptr<MemoryStream>> streams_;
    std::vector<std::string> asked_;
    std::optional<std::string> error_;
    bool stalled_ = false;
    bool encrypted_ = false;
};

/// What a client reported.
class CollectedEvents final : public RtspClientEvents
{
public:
    struct Packet
    {
        std::size_t track;
        std::string bytes;
        bool report;
    };

    std::vector<std::size_t> onDescribed(const std::vector<CameraTrack>& tracks) override;
    void onPlaying(const std::vector<CameraPlayInfo>& tracks) override;
    void onPacket(std::size_t track, const std::uint8_t* data, std::size_t size,
                  MonotonicTime arrival) override;
    void onReport(std::size_t track, const std::uint8_t* data, std::size_t size,
                  MonotonicTime arrival) override;
    void onEnded(const RtspClientEnd& end) override;

    /// Which tracks to choose; nothing: all that are described.
    std::optional<std::vector<std::size_t>> chosen;
    /// Called from within each report, by its name: "described", "playing", "packet", "report", "ended".
    std::function<void(const std::string& event)> within;

    std::vector<CameraTrack> described();
    std::vector<CameraPlayInfo> playing();
    std::vector<Packet> packets();
    RtspClientEnd end();
    std::size_t calls();
    bool waitPlaying();
    bool waitPackets(std::size_t count);
    bool waitEnded();

private:
    void note(const char* event);
    template <class Condition>
    bool waitFor(const Condition& condition);

    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t calls_ = 0;
    std::vector<CameraTrack> described_;
    std::optional<std::vector<CameraPlayInfo>> playing_;
    std::vector<Packet> packets_;
    std::optional<RtspClientEnd> end_;
};

/// A client whose camera is the test.
class ClientWorld
{
public:
    static constexpr const char* url = "rtsp://guard:s3cret@camera.example/live?id=1";
    static constexpr const char* oneTrack = ScriptedCamera::oneTrack;
    static constexpr const char* twoTracks = ScriptedCamera::twoTracks;

    explicit ClientWorld(std::size_t bytesAtOnce = 65536);
    ~ClientWorld();

    /// Deadlines long enough for a slow machine, but for those that a test waits for.
    RtspClientOptions options;
    EventLoop loop{"client"};
    MemoryConnector connector;
    CollectedEvents events;
    std::unique_ptr<RtspClient> client;

    void start(const std::string& location = url);
    /// Starts and returns the camera.
    std::unique_ptr<ScriptedCamera> startAndAccept();
    /// Starts, serves everything and waits until it plays.
    std::unique_ptr<ScriptedCamera> startPlaying(const std::string& description = oneTrack, int tracks = 1);
    RtspClientState state();
    /// Stops and waits until the connection is closed.
    bool stopAndWait();
};

}  // namespace test
}  // namespace refhost
