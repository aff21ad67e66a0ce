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

namespace
{

using namespace refhost;

/// A stream whose input is all there.
class InputStream final : public ByteStream
{
public:
    InputStream(std::string_view input, std::size_t atOnce, Handler& handler)
        : input_(input), atOnce_(atOnce), handler_(handler)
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
    void watchReceive(bool) override {}
    void watchSend(bool) override {}
    Result receive(char* bytes, std::size_t size) override
    {
        const std::size_t count = std::min({size, atOnce_, input_.size()});
        if (count == 0)
        {
            return {Status::ended};
        }
        std::copy_n(input_.data(), count, bytes);
        input_.remove_prefix(count);
        return {Status::done, count};
    }
    Result send(const std::string_view* parts, std::size_t count, bool) override
    {
        std::size_t size = 0;
        for (std::size_t i = 0; i < count; ++i)
        {
            size += parts[i].size();
        }
        return {Status::done, size};
    }
    void endSending() override {}
    void close() override
    {
        handler_ = nullptr;
    }
    const SocketAddress& peer() const override
    {
        return address_;
    }
    const SocketAddress& local() const override
    {
        return address_;
    }
    void setSendBuffer(std::size_t) override {}
    std::optional<std::chrono::milliseconds> silence() const override
    {
        return std::nullopt;
    }

private:
    std::string_view input_;
    const std::size_t atOnce_;
    Handler& handler_;  // of the stream that is attached
    const SocketAddress address_;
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
        connected(std::make_unique<InputStream>(input.substr(0, end), atOnce, handler), "");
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
