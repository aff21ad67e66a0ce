#include "refhost/Application.h"

#include <gst/gst.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <utility>

#include "refhost/CommandLine.h"
#include "refhost/ServedMedia.h"
#include "refhost/ServerAddress.h"
#include "refhost/audio/TalkBack.h"
#include "refhost/base/Log.h"
#include "refhost/base/MediaLogs.h"
#include "refhost/device/CameraStreams.h"
#include "refhost/device/Device.h"
#include "refhost/playback/PlaybackService.h"
#include "refhost/recording/RecordingService.h"
#include "refhost/rtsp/RtspServer.h"

namespace refhost
{
namespace
{

// Blocks the signals that end the program for this thread and those that it will start, so that only wait()
// sees them. Destroyed, it lets them through again: a second Ctrl-C ends a shutdown that takes too long.
class EndSignals
{
public:
    EndSignals()
    {
        sigemptyset(&signals_);
        sigaddset(&signals_, SIGINT);
        sigaddset(&signals_, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &signals_, &before_);
    }
    EndSignals(const EndSignals&) = delete;
    EndSignals& operator=(const EndSignals&) = delete;
    ~EndSignals()
    {
        pthread_sigmask(SIG_SETMASK, &before_, nullptr);
    }

    int wait() const
    {
        int signal = 0;
        while (sigwait(&signals_, &signal) != 0)
        {
        }
        return signal;
    }

private:
    sigset_t signals_{};
    sigset_t before_{};
};

// Each viewer over TCP is a descriptor, and the customary soft limit of 1024 is there for select(), which
// nothing here uses.
void raiseDescriptorLimit()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == limit.rlim_max)
    {
        return;
    }
    limit.rlim_cur = limit.rlim_max;
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0)
    {
        Log::warning("the limit of open files stays low; many viewers at once may be refused");
    }
}

std::string describe(const StreamConfig& stream)
{
    switch (stream.source.kind)
    {
        case SourceConfig::Kind::synthetic:
            return fmt::format("test picture, {}x{}, {} pictures a second, {} kbit/s, sound {}", stream.width,
                               stream.height, stream.frameRate, stream.bitRate, stream.audioCodec);
        case SourceConfig::Kind::file:
            return "the file " + stream.source.location;
        case SourceConfig::Kind::v4l2:
            return "the device " + stream.source.location;
        case SourceConfig::Kind::rtsp:
            return "another camera";
        case SourceConfig::Kind::launch:
            break;
    }
    return "a launch line";
}

DeviceInfoEx describeDevice(const std::string& listen)
{
    InetAddr address;
    address.setIP(reachableAddress(listen));
    DeviceInfoEx device;
    device.setDeviceID("ovrtspd");
    device.setDeviceAddr(address);
    return device;
}

// Lets the host's classes find the streams for as long as it lives.
class PublishedStreams
{
public:
    explicit PublishedStreams(const ServerConfig& config)
    {
        Device::setStreams(std::make_shared<CameraStreams>(config));
    }
    PublishedStreams(const PublishedStreams&) = delete;
    PublishedStreams& operator=(const PublishedStreams&) = delete;
    ~PublishedStreams()
    {
        Device::setStreams(nullptr);
    }
};

// Ends the workers of playback before what they read from goes.
class PlaybackWorkers
{
public:
    PlaybackWorkers() = default;
    PlaybackWorkers(const PlaybackWorkers&) = delete;
    PlaybackWorkers& operator=(const PlaybackWorkers&) = delete;
    ~PlaybackWorkers()
    {
        PlaybackService::instance().stop();
    }
};

}  // namespace

Application::Application(ServerConfig config) : config_(std::move(config)) {}

void Application::prepareProcess() const
{
    Log::setLevel(*Log::levelNamed(config_.logLevel));
    raiseDescriptorLimit();
    std::signal(SIGPIPE, SIG_IGN);
    // A recording that grows beyond a limit of the file size is a failing disk, not the end of the program.
    std::signal(SIGXFSZ, SIG_IGN);
    // What the library prints is to be seen at once where the output goes to a file, too.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    MediaLogs::bridge();
    gst_init(nullptr, nullptr);
}

void Application::printUrls(int port) const
{
    const std::string base = serverUrl(config_.listen, port) + "orv/live/";
    std::string text;
    std::string first;
    for (const CameraConfig& camera : config_.cameras)
    {
        for (const StreamConfig& stream : camera.streams)
        {
            const std::string url = fmt::format("{}{}/{}", base, camera.id, stream.id);
            first = first.empty() ? url : first;
            const std::string name = camera.name.empty() ? fmt::format("camera {}", camera.id) : camera.name;
            text += fmt::format("  {}\n      {}: {}\n", url, name, describe(stream));
        }
    }
    text += fmt::format("Watch:  mpv {}\n        ffplay -rtsp_transport tcp {}\n", first, first);
    if (!config_.users.empty())
    {
        text += "Players take a configured user's name and password as rtsp://NAME:PASSWORD@...\n";
    }
    std::cout << "ovrtspd is serving:\n" << text << "End it: Ctrl-C" << std::endl;
}

int Application::run()
{
    const EndSignals endSignals;
    prepareProcess();
    for (const std::string& warning : config_.warnings())
    {
        Log::warning("{}", warning);
    }

    const ServedMedia media(config_);
    const PublishedStreams streams(config_);
    const DeviceInfoEx device = describeDevice(config_.listen);
    const TalkBack talkBack(config_, device, DeviceExAbility(), ServedMedia::platformType);
    RecordingService recording(config_, Device::streams());
    const PlaybackWorkers playback;
    RtspServer server(config_, media.routes(device));
    std::string error;
    if (!server.start(error))
    {
        Log::error("{}", error);
        return exitFailed;
    }
    Log::info("listening on {} port {}", config_.listen, server.port());
    recording.start();
    printUrls(server.port());
    Log::info("ending: {}", strsignal(endSignals.wait()));
    server.stop();
    return exitDone;
}

}  // namespace refhost
