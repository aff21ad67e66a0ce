#include "refhost/capture/MediaSource.h"

#include <gmock/gmock.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "refhost/capture/FileRun.h"
#include "refhost/capture/PipelineRunner.h"
#include "refhost/media/GstHandles.h"
#include "tests/refhost/capture/StreamFixture.h"

namespace refhost
{
namespace
{

using testing::HasSubstr;
using Description = StreamSource::Description;

class MediaSourceTest : public StreamFixture
{
protected:
    MediaSourceTest()
    {
        gst_init(nullptr, nullptr);
        std::string pattern = (std::filesystem::temp_directory_path() / "source-XXXXXX").string();
        folder = ::mkdtemp(pattern.data());
        stream.source.kind = SourceConfig::Kind::file;
        stream.source.location = (folder / "clip").string();
    }

    ~MediaSourceTest() override
    {
        source.reset();
        streams.reset();
        std::filesystem::remove_all(folder);
    }

    /// Runs a launch line to its end; "CLIP" in it is replaced by the stream's configured file.
    void makeClip(std::string line)
    {
        const std::string place = "CLIP";
        line.replace(line.find(place), place.size(), stream.source.location);
        GError* problem = nullptr;
        const GstObjectPtr<GstElement> pipeline(
            GST_ELEMENT(gst_object_ref_sink(gst_parse_launch(line.c_str(), &problem))));
        ASSERT_EQ(problem, nullptr) << problem->message;
        gst_element_set_state(pipeline.get(), GST_STATE_PLAYING);
        const GstObjectPtr<GstBus> bus(gst_element_get_bus(pipeline.get()));
        const GstValuePtr<GstMessage> end(gst_bus_timed_pop_filtered(
            bus.get(), 20 * GST_SECOND, static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR)));
        ASSERT_TRUE(end);
        EXPECT_EQ(GST_MESSAGE_TYPE(end.get()), GST_MESSAGE_EOS);
        gst_element_set_state(pipeline.get(), GST_STATE_NULL);
    }

    std::filesystem::path folder;
};

/// Files, by both readers: our own goes on to GStreamer where media have to be decoded.
class FileReaderTest : public MediaSourceTest, public testing::WithParamInterface<bool>
{
protected:
    FileReaderTest()
    {
        options.makeRun = [](SourceRun::Setup setup) -> std::unique_ptr<SourceRun>
        {
            if (ownReader() && FileRun::mayRead(setup))
            {
                return std::make_unique<FileRun>(std::move(setup));
            }
            return std::make_unique<PipelineRunner>(std::move(setup));
        };
    }

    static bool ownReader()
    {
        return GetParam();
    }
};

INSTANTIATE_TEST_SUITE_P(, FileReaderTest, testing::Bool(),
                         [](const auto& reader) { return reader.param ? "OwnReader" : "GStreamer"; });

constexpr char h264Clip[] =
    "videotestsrc num-buffers=10 ! video/x-raw,format=I420,width=160,height=90,framerate=25/1 ! "
    "x264enc bframes=0 key-int-max=5 ! h264parse ! mp4mux name=mux ! filesink location=CLIP "
    "audiotestsrc num-buffers=20 samplesperbuffer=160 ! audio/x-raw,rate=8000,channels=1 ! avenc_aac ! "
    "aacparse ! mux.";

TEST_P(FileReaderTest, FileIsLoopedWithoutTranscodingAndWithoutGaps)
{
    stream.width = 640;
    stream.height = 360;
    makeClip(h264Clip);
    open();
    const auto video = watch("trackID=0");
    const auto audio = watch("trackID=1");
    ASSERT_EQ(describe(), Description::ready);
    ASSERT_EQ(tracks.size(), 2U);
    EXPECT_EQ(tracks[0].encodingName, "H264");
    EXPECT_EQ(tracks[0].width, 160);
    EXPECT_EQ(tracks[1].encodingName, "MPEG4-GENERIC");
    EXPECT_EQ(tracks[1].clockRate, 8000);
    ASSERT_TRUE(video->waitForUnits(35));
    const std::vector<AccessUnitPtr> units = video->units();
    for (std::size_t i = 0; i < units.size(); ++i)
    {
        EXPECT_EQ(units[i]->keyFrame, i % 5 == 0) << i;
        if (i > 0 && i % 10 != 0)
        {
            EXPECT_EQ(units[i]->rtpTimestamp - units[i - 1]->rtpTimestamp, 3600U) << i;
        }
        else if (i > 0)
        {
            // An iteration is as long as its longest track.
            const std::uint32_t step = units[i]->rtpTimestamp - units[i - 1]->rtpTimestamp;
            EXPECT_GE(step, 3600U) << i;
            EXPECT_LE(step, 90000U / 2) << i;
        }
    }
    const std::vector<AccessUnitPtr> audioBlocks = audio->units();
    ASSERT_GT(audioBlocks.size(), 6U);
    for (std::size_t i = 1; i < audioBlocks.size(); ++i)
    {
        EXPECT_GT(audioBlocks[i]->captureTime, audioBlocks[i - 1]->captureTime);
    }
    EXPECT_EQ(video->discontinuities(), 0);
    EXPECT_EQ(source->starts(), 1);
}

TEST_P(FileReaderTest, FileLeavesInRealTime)
{
    makeClip(
        "videotestsrc num-buffers=50 ! video/x-raw,format=I420,width=160,height=90,framerate=25/1 ! "
        "x264enc bframes=2 key-int-max=25 ! h264parse ! matroskamux ! filesink location=CLIP");
    open();
    const auto video = watch("trackID=0");
    ASSERT_TRUE(video->waitForUnits(2));
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(video->waitForUnits(32));
    const std::chrono::duration<double> lasted = std::chrono::steady_clock::now() - start;
    EXPECT_GE(lasted.count(), 30 * 0.04 - 0.1);
    EXPECT_LE(lasted.count(), 2.5);
}

TEST_P(FileReaderTest, FileOfOtherCodecsIsEncodedAsConfigured)
{
    makeClip(
        "videotestsrc num-buffers=5 ! video/x-raw,format=I420,width=160,height=90,framerate=10/1 ! jpegenc "
        "! "
        "avimux name=mux ! filesink location=CLIP "
        "audiotestsrc num-buffers=5 samplesperbuffer=4410 ! audio/x-raw,format=S16LE,rate=44100,channels=2 "
        "! mux.");
    open();
    const auto video = watch("trackID=0");
    const auto audio = watch("trackID=1");
    ASSERT_EQ(describe(), Description::ready);
    ASSERT_EQ(tracks.size(), 2U);
    EXPECT_EQ(tracks[0].encodingName, "H264");
    EXPECT_EQ(tracks[0].width, 320);
    EXPECT_EQ(tracks[0].height, 180);
    EXPECT_EQ(tracks[0].frameRate, 10.0);
    EXPECT_EQ(tracks[1].encodingName, "PCMU");
    ASSERT_TRUE(video->waitForUnits(15));
    ASSERT_TRUE(audio->waitForUnits(60));
    const std::vector<AccessUnitPtr> units = video->units();
    for (std::size_t i = 1; i < units.size(); ++i)
    {
        EXPECT_EQ(units[i]->rtpTimestamp - units[i - 1]->rtpTimestamp, 9000U) << i;
    }
    // The GOP is configured for a frame rate of 25.
    EXPECT_TRUE(units[0]->keyFrame);
    EXPECT_FALSE(units[3]->keyFrame);
    EXPECT_TRUE(units[4]->keyFrame);
    EXPECT_EQ(audio->units()[0]->payloadBytes, 160U);
    EXPECT_EQ(source->starts(), ownReader() ? 2 : 1);
}

TEST_P(FileReaderTest, UnitsOfAFileLeaveOneByOne)
{
    // Half a second of audio in each block; frames are reordered.
    makeClip(
        "videotestsrc num-buffers=25 ! video/x-raw,format=I420,width=160,height=90,framerate=25/1 ! "
        "x264enc bframes=3 b-adapt=false key-int-max=25 ! h264parse ! matroskamux name=mux ! filesink "
        "location=CLIP "
        "audiotestsrc num-buffers=2 samplesperbuffer=22050 ! audio/x-raw,format=S16LE,rate=44100,channels=2 "
        "! mux.");
    open();
    const auto video = watch("trackID=0");
    const auto audio = watch("trackID=1");
    ASSERT_TRUE(video->waitForUnits(40));
    ASSERT_TRUE(audio->waitForUnits(70));
    EXPECT_LT(video->closerThan(std::chrono::milliseconds(5)), 12U);
    EXPECT_LT(audio->closerThan(std::chrono::milliseconds(5)), 25U);
}

TEST_F(MediaSourceTest, FastSourceIsSlowedToTheConfiguredRate)
{
    useLaunchLine(
        "videotestsrc is-live=true ! video/x-raw,width=64,height=64,framerate=100/1 ! identity name=video");
    open();
    const auto video = watch("trackID=0");
    ASSERT_EQ(describe(), Description::ready);
    EXPECT_EQ(tracks[0].frameRate, 25.0);
    ASSERT_TRUE(video->waitForUnits(5));
    EXPECT_EQ(video->units()[4]->rtpTimestamp - video->units()[3]->rtpTimestamp, 3600U);
}

TEST_F(MediaSourceTest, SurveillanceRecordingIsEncoded)
{
    const std::string recording = "/usr/share/doc/opencv-doc/examples/data/vtest.avi";
    if (!std::filesystem::exists(recording))
    {
        GTEST_SKIP() << "the package opencv-doc is not installed";
    }
    stream.source.location = recording;
    open();
    const auto video = watch("trackID=0");
    ASSERT_TRUE(video->waitForUnits(12));
    EXPECT_TRUE(video->units()[0]->keyFrame);
    // Ten frames per second, a GOP of four.
    EXPECT_TRUE(video->units()[4]->keyFrame);
}

TEST_P(FileReaderTest, AudioOfAFileIsDroppedWhenNoneIsConfigured)
{
    stream.audioCodec = std::nullopt;
    makeClip(h264Clip);
    open();
    ASSERT_EQ(describe(), Description::ready);
    ASSERT_EQ(tracks.size(), 1U);
    EXPECT_EQ(tracks[0].trackId, "trackID=0");
}

TEST_P(FileReaderTest, MissingFileFailsAtOnce)
{
    open();
    EXPECT_EQ(describe(), Description::failed);
    EXPECT_FALSE(source->isRunning());
}

TEST_P(FileReaderTest, BrokenFileFails)
{
    std::ofstream(stream.source.location) << "this is no video at all, however long one looks at it";
    open();
    EXPECT_EQ(describe(), Description::failed);
}

TEST_P(FileReaderTest, TruncatedFileFails)
{
    makeClip(h264Clip);
    std::filesystem::resize_file(stream.source.location, 600);
    // GStreamer sometimes loses its own error; only the deadline is certain.
    options.describeDeadline = std::chrono::milliseconds(500);
    open();
    EXPECT_EQ(describe(), Description::failed);
}

TEST_P(FileReaderTest, DescribeRetriesAfterAFailure)
{
    options.failureHold = std::chrono::milliseconds(0);
    open();
    EXPECT_EQ(source->describe(tracks), Description::starting);
    const auto failed = [this]
    {
        std::unique_lock<std::mutex> guard(mutex);
        return changed.wait_for(guard, std::chrono::seconds(10), [this] { return changes > 0; });
    };
    ASSERT_TRUE(failed());
    makeClip(h264Clip);
    EXPECT_EQ(describe(), Description::ready);
}

TEST_P(FileReaderTest, FileThatAppearsIsPlayedWhileThereAreViewers)
{
    open();
    const auto video = watch("trackID=0");
    ASSERT_EQ(describe(), Description::failed);
    makeClip(h264Clip);
    EXPECT_TRUE(video->waitForUnits(3));
    EXPECT_GE(source->starts(), 2);
    EXPECT_EQ(describe(), Description::ready);
}

TEST_F(MediaSourceTest, NewViewerDoesNotWaitForTheRestartPause)
{
    options.restartPauses = {std::chrono::hours(1)};
    open();
    auto video = watch("trackID=0");
    ASSERT_EQ(describe(), Description::failed);
    makeClip(h264Clip);
    source->release();
    source->acquire();
    EXPECT_TRUE(video->waitForUnits(1));
}

TEST_F(MediaSourceTest, SinksAreNotifiedOfADiscontinuityWhenTheSourceFails)
{
    useLaunchLine(
        "videotestsrc num-buffers=10 ! video/x-raw,width=160,height=90,framerate=25/1 ! "
        "x264enc tune=zerolatency name=video");
    open();
    const auto video = watch("trackID=0");
    ASSERT_TRUE(video->waitForDiscontinuities(1));
    const std::size_t before = video->units().size();
    EXPECT_GT(before, 0U);
    ASSERT_TRUE(video->waitForUnits(before + 1));
    EXPECT_TRUE(video->units()[before]->keyFrame);
    EXPECT_GE(source->starts(), 2);
}

TEST_F(MediaSourceTest, LaunchLineMayDeliverEncodedVideoAndRawAudio)
{
    useLaunchLine(
        "videotestsrc is-live=true ! video/x-raw,width=160,height=90,framerate=25/1 ! "
        "x264enc tune=zerolatency key-int-max=5 name=video audiotestsrc is-live=true name=audio");
    open();
    const auto video = watch("trackID=0");
    const auto audio = watch("trackID=1");
    ASSERT_EQ(describe(), Description::ready);
    ASSERT_EQ(tracks.size(), 2U);
    EXPECT_EQ(tracks[0].encodingName, "H264");
    EXPECT_EQ(tracks[0].width, 160);
    EXPECT_EQ(tracks[1].encodingName, "PCMU");
    EXPECT_TRUE(video->waitForUnits(7));
    EXPECT_TRUE(audio->waitForUnits(7));
}

TEST_F(MediaSourceTest, UnpacedLaunchLineIsPacedToRealTime)
{
    useLaunchLine("videotestsrc ! video/x-raw,width=160,height=90,framerate=25/1 ! identity name=video");
    const auto start = std::chrono::steady_clock::now();
    open();
    const auto video = watch("trackID=0");
    ASSERT_TRUE(video->waitForUnits(40));
    const std::chrono::duration<double> lasted = std::chrono::steady_clock::now() - start;
    // A busy machine may delay frames, which then catch up; none arrives before its time, 39 / 25 seconds.
    EXPECT_GE(lasted.count(), 1.5);
}

TEST_F(MediaSourceTest, LiveLaunchLineLeavesWithoutItsDeclaredLatency)
{
    // One frame, 200 ms, is declared.
    useLaunchLine(
        "videotestsrc is-live=true ! video/x-raw,width=160,height=90,framerate=5/1 ! "
        "x264enc tune=zerolatency speed-preset=ultrafast name=video");
    open();
    const auto video = watch("trackID=0");
    ASSERT_TRUE(video->waitForUnits(10));
    std::vector<std::chrono::nanoseconds> delays = video->delays();
    std::sort(delays.begin(), delays.end());
    EXPECT_LT(delays[delays.size() / 2], std::chrono::milliseconds(100));
}

TEST_F(MediaSourceTest, SourceWithoutMediaFailsAtTheDeadline)
{
    options.describeDeadline = std::chrono::milliseconds(50);
    useLaunchLine("appsrc is-live=true caps=video/x-h264,stream-format=byte-stream name=video");
    open();
    EXPECT_EQ(describe(), Description::failed);
    EXPECT_FALSE(source->isRunning());
}

TEST_F(MediaSourceTest, TracksKnownAtTheDeadlineAreDescribed)
{
    options.describeDeadline = std::chrono::milliseconds(500);
    useLaunchLine(
        "videotestsrc is-live=true ! x264enc tune=zerolatency name=video "
        "appsrc is-live=true name=audio");
    open();
    ASSERT_EQ(describe(), Description::ready);
    ASSERT_EQ(tracks.size(), 1U);
    EXPECT_EQ(tracks[0].trackId, "trackID=0");
}

TEST_F(MediaSourceTest, SourceThatFallsSilentIsRestarted)
{
    options.maxSilence = std::chrono::milliseconds(300);
    useLaunchLine(
        "appsrc is-live=true caps=video/x-raw,format=I420,width=16,height=16,framerate=25/1 name=video");
    open();
    const auto video = watch("trackID=0");
    ASSERT_TRUE(video->waitForDiscontinuities(2));
    EXPECT_GE(source->starts(), 2);
}

TEST_F(MediaSourceTest, WrongLaunchLinesFail)
{
    for (const char* line : {"no-such-element name=video", "videotestsrc ! fakesink",
                             "videotestsrc name=video ! fakesink", "fakesink name=video", ""})
    {
        useLaunchLine(line);
        open();
        EXPECT_EQ(describe(), Description::failed) << line;
    }
}

TEST_F(MediaSourceTest, MissingCaptureDeviceFails)
{
    stream.source.kind = SourceConfig::Kind::v4l2;
    for (const char* node : {"/dev/no-such-camera", "/dev/null", "/"})
    {
        stream.source.location = node;
        open();
        EXPECT_EQ(describe(), Description::failed) << node;
    }
}

TEST_F(MediaSourceTest, UnreachableRtspCameraFailsWithoutLoggingItsPassword)
{
    stream.source.kind = SourceConfig::Kind::rtsp;
    stream.source.location = "rtsp://guard:secret@127.0.0.1:1/orv/live/1/0";
    testing::internal::CaptureStderr();
    open();
    EXPECT_EQ(describe(), Description::failed);
    streams.reset();
    EXPECT_THAT(testing::internal::GetCapturedStderr(), testing::Not(HasSubstr("secret")));
}

}  // namespace
}  // namespace refhost
