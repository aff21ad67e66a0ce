// What a camera sends: the first byte says how many bytes arrive at once, the second with which choice of tracks; of
// the rest, each 0xff 0xfe ends a connection.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "refhost/base/Log.h"
#include "refhost/ingest/client/RtspClient.h"
#include "tests/fuzz/InputStream.h"

namespace
{

using namespace refhost;

/// Keeps its handler with the connector, which calls it.
class CameraStream final : public InputStream
{
public:
    CameraStream(std::string_view input, std::size_t chunk, Handler& handler)
        : InputStream(std::string(input), chunk), handler_(handler)
    {
    }

    void attach(EventLoop&, Handler handler) override
    {
        handler_ = std::move(handler);
    }
    void detach() override
    {
        handler_ = nullptr;
    }
    void close() override
    {
        InputStream::close();
        handler_ = nullptr;
    }

private:
    Handler& handler_;  // of the stream that is attached
};

class InputConnector final : public StreamConnector
{
public:
    std::unique_ptr<Attempt> connect(EventLoop&, const std::string& host, int port, Duration,
                                     Connected connected) override
    {
        // The client must not connect to an address that no system would accept.
        if (host.empty() || port < 1 || port > 65535)
        {
            std::abort();
        }
        waiting = std::move(connected);
        return std::make_unique<Attempt>();
    }

    Connected waiting;
};

class Checks final : public RtspClientEvents
{
public:
    /// \param knowsSecret  the camera's own bytes hold the password, so that its texts may
    Checks(unsigned choice, bool knowsSecret) : choice_(choice), knowsSecret_(knowsSecret) {}

    std::vector<std::size_t> onDescribed(const std::vector<CameraTrack>& tracks) override
    {
        require(!ended_ && !tracks.empty());
        std::vector<std::size_t> chosen;
        for (std::size_t i = 0; i < tracks.size(); ++i)
        {
            require(tracks[i].clockRate > 0 && tracks[i].channels > 0 && tracks[i].payloadType < 128);
            require(knowsSecret_ || tracks[i].control.find("s3cret") == std::string::npos);
            if ((choice_ & 1U) == 0 || i % 2 == 0)
            {
                chosen.push_back(i);
            }
        }
        count_ = tracks.size();
        return chosen;
    }
    void onPlaying(const std::vector<CameraPlayInfo>& tracks) override
    {
        require(!ended_ && !tracks.empty());
    }
    void onPacket(std::size_t track, const std::uint8_t* data, std::size_t size, MonotonicTime) override
    {
        require(!ended_ && track < count_ && size > 0);
        sum_ += data[0] + data[size - 1];
    }
    void onReport(std::size_t track, const std::uint8_t* data, std::size_t size,
                  MonotonicTime arrival) override
    {
        onPacket(track, data, size, arrival);
    }
    void onEnded(const RtspClientEnd& end) override
    {
        require(!ended_ && !end.text.empty());
        require(knowsSecret_ || end.text.find("s3cret") == std::string::npos);
        ended_ = true;
    }

private:
    static void require(bool condition)
    {
        if (!condition)
        {
            std::abort();
        }
    }

    const unsigned choice_;
    const bool knowsSecret_;
    std::size_t count_ = 0;
    bool ended_ = false;
    unsigned sum_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static EventLoop loop("fuzz");  // for its timers alone, which are all far away
    Log::setLevel(Log::Level::off);
    if (size < 2)
    {
        return 0;
    }
    const std::size_t atOnce = data[0] == 0 ? SIZE_MAX : data[0];
    std::string_view input(reinterpret_cast<const char*>(data) + 2, size - 2);
    ByteStream::Handler handler;
    InputConnector connector;
    Checks checks(data[1], input.find("s3cret") != std::string_view::npos);
    auto client = std::make_unique<RtspClient>(loop, connector, "rtsp://guard:s3cret@camera.example/live",
                                               RtspClientOptions(), checks);
    client->start();
    while (connector.waiting)
    {
        const StreamConnector::Connected connected = std::exchange(connector.waiting, nullptr);
        const std::size_t end = input.find("\xff\xfe");
        connected(std::make_unique<CameraStream>(input.substr(0, end), atOnce, handler), "");
        input.remove_prefix(end == std::string_view::npos ? input.size() : end + 2);
        while (handler)
        {
            const ByteStream::Handler current = handler;
            current(ByteStream::receivable);
        }
    }
    client = nullptr;
    return 0;
}
