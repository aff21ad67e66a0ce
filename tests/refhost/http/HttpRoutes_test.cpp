// The routes of the HTTP service beside an RTSP server with hand-fed streams.
#include "refhost/http/HttpRoutes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "refhost/base/Base64.h"
#include "refhost/base/ServerEvents.h"
#include "refhost/http/EventRoutes.h"
#include "refhost/http/JsonDocument.h"
#include "refhost/media/Device.h"
#include "refhost/recording/RecordingIndex.h"
#include "tests/TemporaryFolder.h"
#include "tests/refhost/http/HttpTestClient.h"
#include "tests/refhost/rtsp/connection/RtspServerFixture.h"

namespace refhost
{
namespace
{

using nlohmann::json;
using test::HttpAnswer;
using test::HttpTestClient;
using test::TestClient;
using testing::HasSubstr;
using testing::Not;

class HttpRoutesTest : public test::RtspServerFixture
{
protected:
    HttpRoutesTest()
    {
        config.cameras = {{1, "yard", {StreamConfig(), StreamConfig()}}, {2, "door", {StreamConfig()}}};
        config.cameras[0].streams[1].id = 1;
        config.http.listen = "127.0.0.1:0";
        config.auth.basic = "always";
        config.recording.directory = folder.path();
    }
    ~HttpRoutesTest() override
    {
        http.reset();
        Device::setRecordings(nullptr);
    }

    void startBoth()
    {
        start();
        RtspServices& services = server->services();
        http = std::make_unique<HttpService>(config, *services.users, time);
        auto inForce = std::make_shared<const ServerConfig>(config);
        HttpRoutes::add(*http, {[inForce] { return inForce; }, &services.users->rights, &states,
                                &services.sessions, nullptr, &recording});
        std::string error;
        ASSERT_TRUE(http->start(error)) << error;
    }

    void addUsers()
    {
        config.users = {{"boss", "boss"},
                        {"guest", "guest", "", {"1", "1", "none", "none"}},
                        {"other", "other", "", {"2", "2", "none", "none"}}};
    }

    static std::string as(const std::string& user)
    {
        const std::string pair = user + ":" + user;
        return "Authorization: Basic " +
               base64Of(reinterpret_cast<const unsigned char*>(pair.data()), pair.size()) + "\r\n";
    }

    HttpAnswer ask(const std::string& method, const std::string& target, const std::string& user = "",
                   const std::string& more = "") const
    {
        HttpTestClient client(http->port());
        return client.request(method, target, (user.empty() ? "" : as(user)) + more);
    }

    HttpAnswer send(const std::string& method, const std::string& target, const std::string& body,
                    const std::string& user = "") const
    {
        HttpTestClient client(http->port());
        return client.request(method, target,
                              (user.empty() ? "" : as(user)) + "Content-Type: application/json\r\n", body);
    }

    json get(const std::string& target, const std::string& user = "") const
    {
        const HttpAnswer answer = ask("GET", target, user);
        EXPECT_EQ(answer.status, 200) << target << ": " << answer.body;
        return json::parse(answer.body, nullptr, false);
    }

    /// The index of the device, with 10 s of camera 1 at `begin` seconds after 2026.
    std::shared_ptr<RecordingIndex> record(const std::vector<int>& begins)
    {
        std::string error;
        std::shared_ptr<RecordingIndex> index = RecordingIndex::open(folder.path(), error);
        EXPECT_TRUE(index) << error;
        for (const int begin : begins)
        {
            RecordedSegment segment;
            segment.cameraId = 1;
            segment.begin = wallTimeOfUnix(1767225600 + begin);
            segment.duration = std::chrono::seconds(10);
            segment.bytes = 1000;
            segment.path = folder / ("1/0/" + std::to_string(begin) + ".mkv");
            segment.closed = true;
            EXPECT_TRUE(index->add(segment));
        }
        Device::setRecordings(index);
        return index;
    }

    TemporaryFolder folder;
    RecordingControl recording;
    CameraStates states;
    std::unique_ptr<HttpService> http;
};

TEST_F(HttpRoutesTest, TheDescriptionHasEveryRouteAndNoOther)
{
    startBoth();
    const json document = get("/api/v1/openapi.json");
    EXPECT_EQ(document.at("openapi"), "3.1.0");
    std::set<std::string> described;
    for (const auto& [path, item] : document.at("paths").items())
    {
        for (const auto& [method, operation] : item.items())
        {
            described.insert(std::string(method).append(" ").append(path));
        }
    }
    std::set<std::string> routed;
    for (const HttpRouter::Route& route : http->router().routes())
    {
        routed.insert(lowerCase(std::string_view(route.method)) + " " + route.pattern);
    }
    EXPECT_EQ(described, routed);
}

TEST_F(HttpRoutesTest, CamerasAndStreamsAreThoseThatTheUserMaySee)
{
    addUsers();
    startBoth();
    const json all = get("/api/v1/cameras", "boss").at("cameras");
    ASSERT_EQ(all.size(), 2U);
    EXPECT_EQ(all.at(0).at("name"), "yard");
    EXPECT_EQ(all.at(0).at("rights"), json({"live", "playback", "talk", "admin"}));
    EXPECT_EQ(all.at(0).at("streams").size(), 2U);
    EXPECT_EQ(all.at(0).at("streams").at(1).at("path"), "orv/live/1/1");
    EXPECT_EQ(all.at(0).at("streams").at(0).at("state"), "idle");
    const json some = get("/api/v1/cameras", "guest").at("cameras");
    ASSERT_EQ(some.size(), 1U);
    EXPECT_EQ(some.at(0).at("rights"), json({"live", "playback"}));
    EXPECT_EQ(get("/api/v1/streams", "other").at("streams").size(), 1U);
    EXPECT_EQ(ask("GET", "/api/v1/cameras").status, 401);
}

TEST_F(HttpRoutesTest, SessionsAreListedAndEnded)
{
    startBoth();
    TestClient viewer(server->port());
    const std::string id = setUpTcp(viewer, 1);
    frame(true);
    ASSERT_EQ(viewer.request("PLAY", url(), session(id)).status, 200);
    const json sessions = get("/api/v1/sessions").at("sessions");
    ASSERT_EQ(sessions.size(), 1U);
    const json& one = sessions.at(0);
    EXPECT_EQ(one.at("kind"), "live");
    EXPECT_EQ(one.at("transport"), "tcp");
    EXPECT_EQ(one.at("path"), "orv/live/1/0");
    EXPECT_EQ(one.at("camera"), 1);
    EXPECT_EQ(one.at("address"), "127.0.0.1");
    EXPECT_EQ(one.at("playing"), true);
    EXPECT_NE(one.at("id"), id);  // with it, a client could end or pause it over RTSP
    const std::string number = one.at("id");
    EXPECT_EQ(ask("DELETE", "/api/v1/sessions/" + number).status, 204);
    EXPECT_EQ(server->sessionCount(), 0U);
    EXPECT_EQ(ask("DELETE", "/api/v1/sessions/" + number).status, 404);
    for (const std::string wrong : {"x", "-1", "99999999999999999999999", "0"})
    {
        EXPECT_EQ(ask("DELETE", "/api/v1/sessions/" + wrong).status, 404) << wrong;
    }
    EXPECT_TRUE(get("/api/v1/sessions").at("sessions").empty());
}

TEST_F(HttpRoutesTest, SessionsOfOthersAreForAdministrators)
{
    addUsers();
    startBoth();
    TestClient viewer(server->port());
    EXPECT_EQ(viewer.request("SETUP", track(url(), 1), as("guest") + tcp).status, 200);
    EXPECT_TRUE(get("/api/v1/sessions", "other").at("sessions").empty());
    const json own = get("/api/v1/sessions", "guest").at("sessions");
    ASSERT_EQ(own.size(), 1U);
    EXPECT_EQ(own.at(0).at("user"), "guest");
    const std::string path = "/api/v1/sessions/" + own.at(0).at("id").get<std::string>();
    EXPECT_EQ(ask("DELETE", path).status, 401);
    EXPECT_EQ(ask("DELETE", path, "other").status, 404);
    EXPECT_EQ(ask("DELETE", path, "guest").status, 403);
    EXPECT_EQ(ask("DELETE", path, "boss").status, 204);
}

TEST_F(HttpRoutesTest, ARestartNeedsACameraAndTheRightToIt)
{
    addUsers();
    startBoth();
    const std::string type = "Content-Type: application/json\r\n";
    EXPECT_EQ(ask("POST", "/api/v1/cameras/1/restart", "boss", type).status, 202);
    EXPECT_EQ(ask("POST", "/api/v1/cameras/7/restart", "boss", type).status, 404);
    EXPECT_EQ(ask("POST", "/api/v1/cameras/x/restart", "boss", type).status, 404);
    EXPECT_EQ(ask("POST", "/api/v1/cameras/1/restart", "guest", type).status, 403);
    EXPECT_EQ(ask("POST", "/api/v1/cameras/1/restart", "", type).status, 401);
    EXPECT_EQ(ask("POST", "/api/v1/cameras/1/restart", "boss").status, 415);
    EXPECT_EQ(ask("GET", "/api/v1/cameras/1/restart", "boss").status, 405);
}

TEST_F(HttpRoutesTest, RecordingsAreRangesAndGaps)
{
    record({0, 10, 30, 40});
    startBoth();
    const json all = get("/api/v1/recordings").at("recordings");
    ASSERT_EQ(all.size(), 1U);
    EXPECT_EQ(all.at(0).at("cameraBytes"), 4000);
    ASSERT_EQ(all.at(0).at("ranges").size(), 2U);
    EXPECT_EQ(all.at(0).at("ranges").at(0).at("start"), "2026-01-01T00:00:00.000Z");
    EXPECT_EQ(all.at(0).at("ranges").at(0).at("seconds"), 20);
    ASSERT_EQ(all.at(0).at("gaps").size(), 1U);
    EXPECT_EQ(all.at(0).at("gaps").at(0).at("end"), "2026-01-01T00:00:30.000Z");
    const json late = get("/api/v1/recordings?camera=1&start=2026-01-01T00:00:25Z").at("recordings");
    EXPECT_EQ(late.at(0).at("ranges").size(), 1U);
    EXPECT_TRUE(late.at(0).at("gaps").empty());
    EXPECT_EQ(get("/api/v1/recordings?end=1767225605.5").at("recordings").at(0).at("ranges").size(), 1U);
    EXPECT_TRUE(get("/api/v1/recordings?camera=2").at("recordings").empty());
    for (const char* const wrong :
         {"camera=x", "camera=", "camera=-1", "start=yesterday", "start=2&end=1", "end=1e9"})
    {
        EXPECT_EQ(ask("GET", std::string("/api/v1/recordings?") + wrong).status, 400) << wrong;
    }
}

TEST_F(HttpRoutesTest, RecordingsAreForThoseWhoMayPlayThemBack)
{
    addUsers();
    record({0});
    startBoth();
    EXPECT_EQ(get("/api/v1/recordings", "guest").at("recordings").size(), 1U);
    EXPECT_TRUE(get("/api/v1/recordings", "other").at("recordings").empty());
    EXPECT_EQ(ask("GET", "/api/v1/recordings").status, 401);
}

TEST_F(HttpRoutesTest, RecordingIsSwitchedByCamera)
{
    addUsers();
    config.cameras[0].streams[1].record = RecordMode::events;
    startBoth();
    const std::string path = "/api/v1/cameras/1/recording";
    const json before = get(path, "boss");
    EXPECT_EQ(before, json::parse(R"({"camera": 1, "recording": "auto", "streams": [
        {"stream": 0, "record": "never", "recording": false, "until": null},
        {"stream": 1, "record": "events", "recording": false, "until": null}]})"));
    const HttpAnswer off = send("PUT", path, R"({"recording": "off"})", "boss");
    EXPECT_EQ(off.status, 202);
    EXPECT_EQ(json::parse(off.body).at("recording"), "off");
    EXPECT_EQ(recording.switchOf(1), RecordingControl::Switch::off);
    EXPECT_EQ(get(path, "boss").at("recording"), "off");
    EXPECT_EQ(send("PUT", path, R"({"recording": "on"})", "boss").status, 202);
    EXPECT_EQ(recording.switchOf(1), RecordingControl::Switch::on);
    EXPECT_EQ(send("PUT", path, R"({"recording": "auto"})", "boss").status, 202);
    EXPECT_EQ(recording.switchOf(1), RecordingControl::Switch::automatic);

    for (const char* const wrong : {"", "on", "[]", "{}", R"({"recording": true})", R"({"recording": "On"})",
                                    R"({"recording": "on", "more": 1})", R"({"recording": "on")"})
    {
        EXPECT_EQ(send("PUT", path, wrong, "boss").status, 400) << wrong;
    }
    const std::string on = R"({"recording": "on"})";
    EXPECT_EQ(send("PUT", "/api/v1/cameras/2/recording", on, "boss").status, 409);
    EXPECT_EQ(send("PUT", "/api/v1/cameras/7/recording", on, "boss").status, 404);
    EXPECT_EQ(send("PUT", path, on, "guest").status, 403);
    EXPECT_EQ(send("PUT", path, on).status, 401);
    EXPECT_EQ(send("PUT", path, std::string(70000, ' '), "boss").status, 413);
    EXPECT_EQ(ask("GET", path, "guest").status, 403);
    EXPECT_EQ(ask("GET", "/api/v1/cameras/7/recording", "boss").status, 404);
    EXPECT_EQ(recording.switchOf(1), RecordingControl::Switch::automatic);
}

TEST_F(HttpRoutesTest, AnEventIsForACameraThatIsRecorded)
{
    addUsers();
    config.cameras[0].streams[1].record = RecordMode::events;
    startBoth();
    const std::string path = "/api/v1/cameras/1/events";
    // The folder of the recordings cannot be used.
    EXPECT_EQ(send("POST", path, "", "boss").status, 503);
    EXPECT_EQ(send("POST", path, R"({"postRoll": 30})", "boss").status, 503);
    for (const char* const wrong : {"x", "[]", "3", R"({"postRoll": 0})", R"({"postRoll": 3601})",
                                    R"({"postRoll": 1.5})", R"({"postRoll": "9"})", R"({"postRoll": 1e99})",
                                    R"({"postRoll": 18446744073709551615})", R"({"preRoll": 1})"})
    {
        EXPECT_EQ(send("POST", path, wrong, "boss").status, 400) << wrong;
    }
    EXPECT_EQ(send("POST", "/api/v1/cameras/2/events", "", "boss").status, 409);
    EXPECT_EQ(send("POST", "/api/v1/cameras/7/events", "", "boss").status, 404);
    EXPECT_EQ(send("POST", path, "", "guest").status, 403);
    EXPECT_EQ(send("POST", path, "").status, 401);
    EXPECT_EQ(ask("POST", path, "boss").status, 415);
    recording.setSwitch(1, RecordingControl::Switch::off);
    const HttpAnswer off = send("POST", path, "", "boss");
    EXPECT_EQ(off.status, 409);
    EXPECT_THAT(off.body, HasSubstr("switched off"));
    recording.setSwitch(1, RecordingControl::Switch::automatic);
}

TEST_F(HttpRoutesTest, StorageIsTheDiskAndEachCamerasShare)
{
    addUsers();
    record({0, 10, 30});
    startBoth();
    const json storage = get("/api/v1/storage", "boss");
    EXPECT_EQ(storage.at("directory"), folder.path());
    EXPECT_GT(storage.at("capacity"), storage.at("available"));
    EXPECT_EQ(storage.at("bytes"), 3000);
    EXPECT_EQ(storage.at("cameras"),
              json::array({{{"camera", 1}, {"bytes", 3000}, {"oldest", "2026-01-01T00:00:00.000Z"}}}));
    EXPECT_EQ(ask("GET", "/api/v1/storage", "guest").status, 403);
    EXPECT_EQ(ask("GET", "/api/v1/storage").status, 401);
}

TEST_F(HttpRoutesTest, ADiskThatIsNotThereHasNoSize)
{
    config.recording.directory = folder / "none";
    startBoth();
    EXPECT_TRUE(get("/api/v1/storage").at("capacity").is_null());
}

TEST_F(HttpRoutesTest, AClientLearnsWhoItIsAndWhatItMayDo)
{
    addUsers();
    startBoth();
    EXPECT_EQ(
        get("/api/v1/me", "boss"),
        json::parse(R"({"user": "boss", "rights": ["live", "playback", "talk", "admin"], "mayChange": true,
                              "signedIn": false, "canSignIn": true})"));
    EXPECT_EQ(get("/api/v1/me", "guest").at("rights"), json::array()) << "to every camera";
    EXPECT_TRUE(get("/api/v1/me").at("user").is_null());
    EXPECT_EQ(get("/api/v1/me").at("rights"), json::array());
}

TEST_F(HttpRoutesTest, WithoutUsersEverybodyHasEveryRight)
{
    startBoth();
    const json me = get("/api/v1/me");
    EXPECT_EQ(me.at("rights").size(), 4U);
    EXPECT_EQ(me.at("canSignIn"), false);
}

TEST_F(HttpRoutesTest, TheConfigurationHasNoSecrets)
{
    addUsers();
    config.users[0].password = "boss";
    config.cameras[1].streams[0].source = {SourceConfig::Kind::rtsp, "rtsp://u:hush@192.0.2.1/"};
    startBoth();
    const json document = get("/api/v1/config", "boss");
    EXPECT_THAT(document.at("toml").get<std::string>(), HasSubstr("name = \"yard\""));
    EXPECT_THAT(document.at("toml").get<std::string>(), Not(HasSubstr("hush")));
    EXPECT_THAT(document.at("toml").get<std::string>(), Not(HasSubstr("password = \"boss\"")));
    EXPECT_EQ(ask("GET", "/api/v1/config", "guest").status, 403);
    EXPECT_EQ(ask("GET", "/api/v1/config").status, 401);
}

TEST_F(HttpRoutesTest, MetricsHaveSessionsStreamsAndRecordings)
{
    record({0, 10});
    startBoth();
    const CameraStates::Row row(states, {1, 0}, "");
    TestClient viewer(server->port());
    const std::string id = setUpTcp(viewer, 1);
    frame(true);
    ASSERT_EQ(viewer.request("PLAY", url(), session(id)).status, 200);
    const HttpAnswer answer = ask("GET", "/metrics");
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.field("content-type"), "text/plain; version=0.0.4; charset=utf-8");
    for (const char* const line :
         {"\novrtspd_sessions{kind=\"live\",transport=\"tcp\"} 1\n",
          "\novrtspd_camera_viewers{camera=\"1\"} 1\n", "\novrtspd_stream_up{camera=\"1\",stream=\"0\"} 0\n",
          "\novrtspd_stream_state{camera=\"1\",stream=\"0\",state=\"idle\"} 1\n",
          "\novrtspd_recording_bytes{camera=\"1\"} 2000\n", "\novrtspd_recording_segments 2\n",
          "\novrtspd_sessions_created_total 1\n"})
    {
        EXPECT_THAT(answer.body, HasSubstr(line));
    }
}

TEST_F(HttpRoutesTest, MetricsHaveWhatTheServerCounts)
{
    config.cameras[0].streams[1].record = RecordMode::events;
    record({0});
    startBoth();
    const std::string text = ask("GET", "/metrics").body;
    for (const char* const name :
         {"ovrtspd_live_join_seconds_bucket{le=\"+Inf\"} ", "ovrtspd_live_join_seconds_count ",
          "ovrtspd_live_skipped_units_total ", "ovrtspd_receiver_jitter_seconds_sum ",
          "ovrtspd_recording_write_seconds_bucket{le=\"0.001\"} ", "ovrtspd_playback_seeks_total ",
          "ovrtspd_talk_sessions ", "ovrtspd_talk_received_packets_total ",
          "ovrtspd_talk_lost_packets_total ", "ovrtspd_event_loop_lag_seconds{loop=\"",
          "ovrtspd_recording_active{camera=\"1\",stream=\"1\"} 0\n",
          "ovrtspd_recording_events_total{camera=\"2\"} 0\n",
          "ovrtspd_camera_sent_bytes_total{camera=\"1\"} 0\n"})
    {
        EXPECT_THAT(text, HasSubstr(std::string("\n") + name));
    }
}

TEST_F(HttpRoutesTest, MetricsAreForThoseWhoMayWatchEverything)
{
    addUsers();
    startBoth();
    EXPECT_EQ(ask("GET", "/metrics").status, 401);
    EXPECT_EQ(ask("GET", "/metrics", "guest").status, 403);
    EXPECT_EQ(ask("GET", "/metrics", "boss").status, 200);
}

TEST_F(HttpRoutesTest, SentBytesDoNotFallWhenASessionEnds)
{
    startBoth();
    const auto sent = [this]
    {
        const std::string text = ask("GET", "/metrics").body;
        const std::string name = "\novrtspd_sent_bytes_total ";
        return std::stod(text.substr(text.find(name) + name.size()));
    };
    {
        TestClient viewer(server->port());
        const std::string id = setUpTcp(viewer, 1);
        frame(true);
        ASSERT_EQ(viewer.request("PLAY", url(), session(id)).status, 200);
        EXPECT_TRUE(viewer.frame(0).isRtp());
    }
    EXPECT_TRUE(eventually([this] { return server->sessionCount() == 0; }));
    EXPECT_GT(sent(), 0);
    EXPECT_THAT(ask("GET", "/metrics").body,
                Not(HasSubstr("ovrtspd_camera_sent_bytes_total{camera=\"1\"} 0\n")));
}

TEST_F(HttpRoutesTest, ACookieHasTheRightsOfItsUserOnEveryRoute)
{
    addUsers();
    startBoth();
    // Bodies may never end.
    const auto statusOf = [this](const HttpRouter::Route& route, const std::string& headers)
    {
        std::string target = route.pattern;
        // Whoever may watch would wait for the first segment of a stream that exists.
        const char* const stream = route.later ? "9" : "0";
        for (const char* const part : {"{camera}", "{stream}", "{id}"})
        {
            const std::size_t at = target.find(part);
            target = at == std::string::npos ? target
                                             : target.replace(at, std::string(part).size(),
                                                              std::string(part) == "{stream}" ? stream : "1");
        }
        HttpTestClient client(http->port());
        client.send(HttpTestClient::text(route.method, target, headers));
        const std::string head = client.raw();
        return head.substr(0, head.find('\r'));
    };
    const std::string page = "X-Requested-With: page\r\nContent-Type: application/json\r\n";
    for (const std::string user : {"boss", "guest", "other"})
    {
        const HttpAnswer in = ask("POST", "/api/v1/session", user, page);
        ASSERT_EQ(in.status, 204);
        const std::string set = in.field("set-cookie");
        const std::string cookie = "Cookie: " + set.substr(0, set.find(';')) + "\r\n";
        for (const HttpRouter::Route& route : http->router().routes())
        {
            if (route.pattern != "/api/v1/session")
            {
                EXPECT_EQ(statusOf(route, page + cookie), statusOf(route, page + as(user)))
                    << user << ": " << route.method << ' ' << route.pattern;
            }
        }
    }
}

TEST_F(HttpRoutesTest, EventsEndWhenTheirUserSignsOut)
{
    addUsers();
    startBoth();
    const auto token = server->services().users->signIns.open("boss");
    ASSERT_TRUE(token);
    HttpTestClient client(http->port());
    client.send(HttpTestClient::text("GET", "/api/v1/events", "Cookie: ovrtspd=" + *token + "\r\n"));
    EXPECT_THAT(client.raw(), HasSubstr("200 OK"));
    server->services().users->signIns.close(*token);
    ServerEvents::instance().publish({"secret", wallTimeOfUnix(0), {}});
    std::string came;
    while (came.find("0\r\n\r\n") == std::string::npos)
    {
        const std::string more = client.raw();
        ASSERT_FALSE(more.empty()) << came;
        came += more;
    }
    EXPECT_THAT(came, Not(HasSubstr("secret")));
}

TEST_F(HttpRoutesTest, EventsComeAsTheyHappen)
{
    startBoth();
    EXPECT_EQ(ask("HEAD", "/api/v1/events").status, 200);
    HttpTestClient client(http->port());
    client.send(HttpTestClient::text("GET", "/api/v1/events"));
    std::string came;
    while (came.find(":\n\n") == std::string::npos)
    {
        came += client.raw();
    }
    EXPECT_THAT(came, HasSubstr("Content-Type: text/event-stream\r\n"));
    TestClient viewer(server->port());
    setUpTcp(viewer, 1);
    while (came.find("}\n\n") == std::string::npos)
    {
        const std::string more = client.raw();
        ASSERT_FALSE(more.empty()) << came;
        came += more;
    }
    EXPECT_THAT(came, HasSubstr("event: session-started\ndata: {\"event\":\"session-started\""));
    // The client goes without a word.
    client.close();
    EXPECT_TRUE(eventually([this] { return http->connectionCount() == 0; }));
}

TEST_F(HttpRoutesTest, EventsEndWhenTheirUserLosesTheRight)
{
    addUsers();
    startBoth();
    HttpTestClient client(http->port());
    client.send(HttpTestClient::text("GET", "/api/v1/events", as("boss")));
    std::string came;
    while (came.find(":\n\n") == std::string::npos)
    {
        came += client.raw();
    }
    server->services().users->rights.replace(AccessRules({{"boss", "boss", "", {"1", "1", "1", "1"}}}, {}));
    ServerEvents::instance().publish({"secret", wallTimeOfUnix(0), {}});
    const std::string end = "\r\n0\r\n\r\n";
    while (came.find(end) == std::string::npos)
    {
        const std::string more = client.raw();
        ASSERT_FALSE(more.empty()) << came;
        came += more;
    }
    EXPECT_THAT(came, Not(HasSubstr("secret")));
}

TEST_F(HttpRoutesTest, ManyClientsOfEventsAreRefused)
{
    startBoth();
    std::vector<std::unique_ptr<HttpTestClient>> clients;
    for (std::size_t i = 0; i < EventRoutes::maxClients; ++i)
    {
        clients.push_back(std::make_unique<HttpTestClient>(http->port()));
        clients.back()->send(HttpTestClient::text("GET", "/api/v1/events"));
        EXPECT_THAT(clients.back()->raw(), HasSubstr("200 OK"));
    }
    EXPECT_EQ(ask("GET", "/api/v1/events").status, 503);
    clients.clear();
    EXPECT_TRUE(eventually([this] { return http->connectionCount() == 0; }));
    HttpTestClient again(http->port());
    again.send(HttpTestClient::text("GET", "/api/v1/events"));
    EXPECT_THAT(again.raw(), HasSubstr("200 OK"));
}

TEST(JsonDocument, ReadsTimes)
{
    EXPECT_EQ(JsonDocument::timeOf("2026-01-01T00:00:00Z"), wallTimeOfUnix(1767225600));
    EXPECT_EQ(JsonDocument::timeOf("1767225600"), wallTimeOfUnix(1767225600));
    EXPECT_EQ(JsonDocument::timeOf("1767225600.25"),
              wallTimeOfUnix(1767225600) + Duration(std::chrono::milliseconds(250)));
    EXPECT_EQ(JsonDocument::timeOf("2026-01-01T00:00:00.5Z"),
              wallTimeOfUnix(1767225600) + Duration(std::chrono::milliseconds(500)));
    for (const char* const wrong :
         {"", "Z", "2026-01-01", "2026-01-01T00:00:00", "2026-01-01T00:00Z", "2026-13-01T00:00:00Z", "-1",
          "1.", ".5", "1e9", "99999999999", "1.5x", "2026-01-01T00:00:00.Z"})
    {
        EXPECT_FALSE(JsonDocument::timeOf(wrong)) << wrong;
    }
}

}  // namespace
}  // namespace refhost
