#include "refhost/Application.h"

#include <gst/gst.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "refhost/CommandLine.h"
#include "refhost/ConfigReload.h"
#include "refhost/EndDeadline.h"
#include "refhost/ReloadSocket.h"
#include "refhost/ServedMedia.h"
#include "refhost/ServerAddress.h"
#include "refhost/ServerSignals.h"
#include "refhost/base/AuditLog.h"
#include "refhost/base/LibraryOutput.h"
#include "refhost/base/Log.h"
#include "refhost/base/LogFormat.h"
#include "refhost/base/LogWriter.h"
#include "refhost/base/MediaLogs.h"
#include "refhost/capture/CameraStreams.h"
#include "refhost/hooks/HookLauncher.h"
#include "refhost/hooks/HookPost.h"
#include "refhost/hooks/Hooks.h"
#include "refhost/http/HttpRoutes.h"
#include "refhost/http/HttpService.h"
#include "refhost/http/PageRoutes.h"
#include "refhost/ingest/IngestLoops.h"
#include "refhost/live/LiveDispatcher.h"
#include "refhost/media/Device.h"
#include "refhost/playback/PlaybackService.h"
#include "refhost/recording/RecordingService.h"
#include "refhost/rtsp/connection/RtspServer.h"
#include "refhost/sandbox/Sandbox.h"
#include "refhost/service/LoopWatchdog.h"
#include "refhost/talkback/TalkBack.h"

namespace refhost
{
namespace
{

// Max time from the signal that ends the program to its end, whatever hangs.
constexpr std::chrono::milliseconds maxEndTime(2800);

// Names of the sockets that a service manager may pass.
constexpr auto plainName = "rtsp";
constexpr auto encryptedName = "rtsps";

// Each viewer over TCP needs a descriptor. The usual soft limit of 1024 exists for select(), which is not used
// here.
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

// Prints to standard output without waiting for a stalled reader.
void printLines(const std::string& text)
{
    LogWriter output(STDOUT_FILENO, [](std::size_t count) { return fmt::format("{} lines lost\n", count); });
    std::size_t start = 0;
    for (std::size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start))
    {
        output.write(text.substr(start, end + 1 - start));
        start = end + 1;
    }
}

void hideCredentials(const ServerConfig& config)
{
    for (const CameraConfig& camera : config.cameras)
    {
        for (const StreamConfig& stream : camera.streams)
        {
            Log::hide(Log::userInfo(stream.source.location));
        }
    }
    for (const HookTarget& each : hookTargets)
    {
        const std::string& target = config.hooks.*each.target;
        Log::hide(HookPost::isUrl(target) ? Log::userInfo(target) : std::string());
    }
}

auto among(const std::set<std::pair<int, int>>& streams)
{
    return [&streams](int camera, int stream) { return streams.count({camera, stream}) != 0; };
}

void endSessions(RtspServer& server, const CameraStreams::Changed& changed)
{
    for (const auto& [camera, stream] : changed.removed)
    {
        LiveDispatcher::instance().streams()->forget(camera, stream);
    }
    if (!changed.removed.empty())
    {
        server.endSessions(among(changed.removed), "its stream is not configured any more");
    }
    if (!changed.described.empty())
    {
        server.endSessions(among(changed.described), "its stream has another source now");
    }
}

// Level, not edge: a session that was made just before the camera went is ended by the next call.
void endViewersOfAway(RtspServer& server, const CameraStreams& streams)
{
    const std::set<std::pair<int, int>> away = streams.away();
    if (!away.empty())
    {
        server.endSessions(among(away), "its camera is away");
    }
}

std::string describe(const StreamConfig& stream)
{
    switch (stream.source.kind)
    {
        case SourceConfig::Kind::synthetic:
            return fmt::format("test pattern, {}x{}, {} frames a second, {} kbit/s, audio {}", stream.width,
                               stream.height, stream.frameRate, stream.bitRate, nameOf(stream.audioCodec));
        case SourceConfig::Kind::file:
            return "the file " + stream.source.location;
        case SourceConfig::Kind::v4l2:
            return "the device " + stream.source.location;
        case SourceConfig::Kind::rtsp:
        case SourceConfig::Kind::rtspGst:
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

// Publishes the streams to the host's classes during its lifetime.
class PublishedStreams
{
public:
    explicit PublishedStreams(const ServerConfig& config) : ingest_(config.loopCount())
    {
        CameraStream::Options options = CameraStreams::usualOptions(config);
        options.makeRun = [this](SourceRun::Setup setup) { return ingest_.start(std::move(setup)); };
        streams_ = std::make_shared<CameraStreams>(config, options);
        Device::setStreams(streams_);
    }
    PublishedStreams(const PublishedStreams&) = delete;
    PublishedStreams& operator=(const PublishedStreams&) = delete;
    ~PublishedStreams()
    {
        Device::setStreams(nullptr);
    }

    CameraStreams& all() const
    {
        return *streams_;
    }

private:
    IngestLoops ingest_;
    std::shared_ptr<CameraStreams> streams_;
};

// Stops the playback workers before the recordings that they read are closed.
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

// Reports suppressed audit lines every ten seconds, and at the end.
class SuppressedReports
{
public:
    SuppressedReports() = default;
    SuppressedReports(const SuppressedReports&) = delete;
    SuppressedReports& operator=(const SuppressedReports&) = delete;
    ~SuppressedReports()
    {
        AuditLog::reportSuppressed();
    }

    void write()
    {
        const auto now = std::chrono::steady_clock::now();
        if (now - last_ >= std::chrono::seconds(10))
        {
            last_ = now;
            AuditLog::reportSuppressed();
        }
    }

private:
    std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
};

}  // namespace

Application::Application(ConfigSource source, ServerConfig config, std::vector<std::string> warnings)
    : source_(std::move(source)),
      config_(std::move(config)),
      warnings_(std::move(warnings)),
      manager_(ServiceManager::fromEnvironment()),
      sockets_(PassedSockets::fromEnvironment({plainName, encryptedName}, warnings_))
{
    useSocketAddresses();
    const std::vector<std::string> own = config_.warnings();
    warnings_.insert(warnings_.end(), own.begin(), own.end());
}

/// Where the service manager opened the ports, its sockets decide where the server listens, also for UDP.
void Application::useSocketAddresses()
{
    const auto plain = sockets_.address(plainName);
    const auto encrypted = sockets_.address(encryptedName);
    source_.adjust = [plain, encrypted](ServerConfig& config)
    {
        if (plain)
        {
            config.listen = plain->text();
            config.port = plain->port();
        }
        if (encrypted && config.tls.enabled())
        {
            config.tls.listen = encrypted->text();
            config.tls.port = encrypted->port();
        }
    };
    source_.adjust(config_);
    if (encrypted && !config_.tls.enabled())
    {
        sockets_.take(encryptedName);
        warnings_.push_back("the service manager passes a socket for rtsps, but tls has no certificate");
    }
}

void Application::prepareProcess() const
{
    Log::setLevel(*Log::levelNamed(config_.logLevel));
    LogFormat::set(config_.logFormat == "json" ? LogFormat::Kind::json : LogFormat::Kind::text);
    hideCredentials(config_);
    raiseDescriptorLimit();
    std::signal(SIGPIPE, SIG_IGN);
    // A recording that exceeds the file size limit fails its write, as a full disk does.
    std::signal(SIGXFSZ, SIG_IGN);
    MediaLogs::bridge();
    // It may start a program that lists plugins, and writes that list.
    gst_init(nullptr, nullptr);
    Sandbox::enter(config_, source_.file);
}

void Application::printUrls(const RtspServer& server) const
{
    const std::string all = serverUrl(config_.listen, server.port()) + "orv/";
    const std::string base = all + "live/";
    bool records = false;
    std::string text;
    std::string first;
    for (const CameraConfig& camera : config_.cameras)
    {
        for (const StreamConfig& stream : camera.streams)
        {
            const std::string url = fmt::format("{}{}/{}", base, camera.id, stream.id);
            first = first.empty() ? url : first;
            records = records || stream.isRecorded();
            text += fmt::format("  {}\n      {}: {}\n", url, camera.streamName(stream.id), describe(stream));
        }
    }
    text += fmt::format("Watch:  mpv {}\n        ffplay -rtsp_transport tcp {}\n", first, first);
    text += fmt::format("By multicast: {}multicast/CAMERA/STREAM\n", all);
    if (records)
    {
        text += fmt::format(
            "Recordings: {}playback/CAMERA_BEGIN_END, in seconds since 1970; ovrtspd --recordings lists "
            "them\n",
            all);
    }
    if (server.tlsPort() != 0)
    {
        const std::string& listen = config_.tls.listen.empty() ? config_.listen : config_.tls.listen;
        text += fmt::format("Over TLS: {}orv/live/...\n        certificate SHA-256 {}\n",
                            serverUrl(listen, server.tlsPort(), "rtsps"), server.tlsFingerprint());
    }
    if (!config_.users.empty())
    {
        text += "Players take a configured user's name and password as rtsp://NAME:PASSWORD@...\n";
    }
    printLines("ovrtspd is serving:\n" + text + "End it: Ctrl-C\n");
}

/// A machine may have something else on the default port: that must not keep the cameras from being served.
bool Application::startHttp(HttpService& http) const
{
    std::string error;
    if (!http.start(error))
    {
        const bool byDefault = config_.http == HttpConfig();
        Log::write(byDefault ? Log::Level::warning : Log::Level::error,
                   error + (byDefault ? "; there is no HTTP service: choose another listen in [http]" : ""));
        return byDefault;
    }
    if (http.port() != 0)
    {
        Log::info("listening for HTTP on {} port {}", config_.http.listen, http.port());
    }
    return true;
}

/// The server first: it alone can refuse a configuration.
void Application::addParts(ConfigReload& reload, const Parts& parts)
{
    reload.add(
        [&server = parts.server](const ServerConfig& config)
        {
            std::string error;
            return server.setConfig(config, error) ? std::string() : error;
        });
    reload.add(
        [parts](const ServerConfig& config)
        {
            Log::setLevel(*Log::levelNamed(config.logLevel));
            hideCredentials(config);
            parts.talkBack.setConfig(config);
            ServedMedia::setStarts(config);
            const CameraStreams::Changed changed = parts.streams.setConfig(config);
            parts.recording.setConfig(config);
            endSessions(parts.server, changed);
            parts.server.refreshCertificate();
            return std::string();
        });
}

/// \returns the signal that ends the program
int Application::serve(const ServerSignals& signals, ConfigReload& reload, const std::function<void()>& idle)
{
    std::string error;
    const auto socket = source_.file.empty() ? nullptr : ReloadSocket::open(source_.file, error);
    if (!error.empty())
    {
        Log::warning("ovrtspd --reload does not reach this server: {}", error);
    }
    reload.watch([this] { manager_.reloading(); }, [this] { manager_.ready(); });
    for (;;)
    {
        constexpr std::chrono::seconds idleInterval(1);
        const ServerSignals::Event event =
            signals.wait(idleInterval, {reload.descriptor(), socket == nullptr ? -1 : socket->descriptor()});
        if (event.end != 0)
        {
            return event.end;
        }
        if (event.reload)
        {
            reload.requestReload(nullptr);
        }
        reload.serve();
        if (socket != nullptr)
        {
            socket->serve([&reload] { return reload.reload(); });
        }
        idle();
    }
}

int Application::run()
{
    // First, so that it is destroyed last.
    std::optional<EndDeadline> deadline;
    const ServerSignals signals;
    // Before the sandbox, which refuses to start programs, and before the first thread.
    const std::unique_ptr<HookLauncher> launcher = HookLauncher::start(config_.hooks);
    prepareProcess();
    const Log::Background log;
    const LibraryOutput libraryOutput;
    for (const std::string& warning : warnings_)
    {
        Log::warning("{}", warning);
    }

    // Before what its events come from, so that it is destroyed after.
    const Hooks hooks(config_.hooks, launcher.get());
    const ServedMedia media(config_);
    const PublishedStreams streams(config_);
    const DeviceInfoEx device = describeDevice(config_.listen);
    TalkBack talkBack(config_, device, DeviceExAbility(), ServedMedia::platformType);
    RecordingService recording(config_, Device::streams());
    const PlaybackWorkers playback;
    RtspServer::Options options;
    options.sockets = &sockets_;
    RtspServer server(config_, media.routes(device), options);
    std::string error;
    if (!server.start(error))
    {
        Log::error("{}", error);
        return exitFailed;
    }
    Log::info("listening on {} port {}", config_.listen, server.port());
    if (server.tlsPort() != 0)
    {
        Log::info("listening for TLS on port {}: {}", server.tlsPort(), TlsContext::kernelSupport());
    }
    recording.start();
    ConfigReload reload(source_, config_);
    addParts(reload, {server, streams.all(), recording, talkBack});
    RtspServices& services = server.services();
    HttpService http(config_, *services.users);
    HttpRoutes::add(http, {[&reload] { return reload.running(); }, &services.users->rights,
                           &CameraStates::instance(), &services.sessions, &reload, &recording.control()});
    PageRoutes::add(http.router());
    if (!startHttp(http))
    {
        return exitFailed;
    }
    printUrls(server);
    SuppressedReports reports;
    LoopWatchdog watchdog(manager_, LoopMonitor::instance(), HostClock::system());
    const auto report = [this, &streams, &server]
    {
        const std::size_t viewers = server.sessionCount();
        manager_.status(fmt::format("{} of {} streams running, {} viewer{}", streams.all().running(),
                                    streams.all().count(), viewers, viewers == 1 ? "" : "s"));
    };
    manager_.ready();
    report();
    const int signal = serve(signals, reload,
                             [&]
                             {
                                 Log::reportLimited();
                                 reports.write();
                                 server.refreshCertificate();
                                 http.refreshCertificate();
                                 streams.all().endRemoved();
                                 endViewersOfAway(server, streams.all());
                                 watchdog.check();
                                 report();
                             });
    deadline.emplace(maxEndTime);
    manager_.stopping();
    Log::info("ending: {}", strsignal(signal));
    http.stop();
    server.stop();
    return exitDone;
}

}  // namespace refhost
