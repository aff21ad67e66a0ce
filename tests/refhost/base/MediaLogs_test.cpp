#include "refhost/base/MediaLogs.h"

#include <gmock/gmock-matchers.h>
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "refhost/base/Log.h"

namespace refhost
{
namespace
{

using testing::HasSubstr;

// GLib permits one log writer per process, so all tests here share one bridge.
class MediaLogs : public testing::Test
{
public:
    static void SetUpTestSuite()
    {
        unsetenv("GST_DEBUG");
        refhost::MediaLogs::bridge();
        gst_init(nullptr, nullptr);
    }

    void SetUp() override
    {
        Log::setLevel(Log::Level::info);
        testing::internal::CaptureStderr();
    }

    static std::string written()
    {
        return testing::internal::GetCapturedStderr();
    }
};

TEST_F(MediaLogs, ForwardsWarningsAndErrorsOfGlib)
{
    g_log("Yard", G_LOG_LEVEL_WARNING, "gate %d", 7);
    g_log("Yard", G_LOG_LEVEL_CRITICAL, "fence");
    const std::string text = written();
    EXPECT_THAT(text, HasSubstr(" warning "));
    EXPECT_THAT(text, HasSubstr("Yard: gate 7\n"));
    EXPECT_THAT(text, HasSubstr(" error "));
    EXPECT_THAT(text, HasSubstr("Yard: fence\n"));
}

TEST_F(MediaLogs, DropsGlibMessagesBelowWarningUnlessDebugIsEnabled)
{
    g_log("Yard", G_LOG_LEVEL_MESSAGE, "unseen");
    g_log("Yard", G_LOG_LEVEL_DEBUG, "unseen");
    EXPECT_EQ(written(), "");
    Log::setLevel(Log::Level::debug);
    testing::internal::CaptureStderr();
    g_log("Yard", G_LOG_LEVEL_INFO, "seen");
    EXPECT_THAT(written(), HasSubstr("Yard: seen\n"));
}

TEST_F(MediaLogs, ForwardsErrorsOfGstreamerAsWarningsWithTheElementsName)
{
    GstElement* const element = gst_bin_new("shed");
    GST_WARNING_OBJECT(element, "unseen");
    GST_ERROR_OBJECT(element, "no %s", "roof");
    const std::string text = written();
    EXPECT_THAT(text, HasSubstr(" warning "));
    EXPECT_THAT(text, HasSubstr("shed: no roof\n"));
    EXPECT_EQ(text.find("unseen"), std::string::npos);

    Log::setLevel(Log::Level::debug);
    testing::internal::CaptureStderr();
    GST_WARNING_OBJECT(element, "no tools");
    gst_object_unref(element);
    EXPECT_THAT(written(), HasSubstr("shed: no tools\n"));
}

TEST_F(MediaLogs, MasksCredentialsAndKeepsEachMessageOnOneLine)
{
    GST_ERROR("cannot open rtsp://user:hush@192.0.2.1/\nreally");
    const std::string text = written();
    EXPECT_THAT(text, HasSubstr("rtsp://***@192.0.2.1/\\x0areally\n"));
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);
}

TEST_F(MediaLogs, LimitsABurst)
{
    for (int i = 0; i < 1000; ++i)
    {
        g_log("Yard", G_LOG_LEVEL_WARNING, "again");
    }
    const std::string text = written();
    EXPECT_LE(std::count(text.begin(), text.end(), '\n'), 100);
    EXPECT_GE(std::count(text.begin(), text.end(), '\n'), 1);
}

}  // namespace
}  // namespace refhost
