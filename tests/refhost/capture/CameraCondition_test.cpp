#include "refhost/capture/CameraCondition.h"

#include <gtest/gtest.h>

#include "tests/CapturedErrors.h"

namespace refhost
{
namespace
{

using namespace std::chrono_literals;
using Cause = SourceFailure::Cause;

class CameraConditionTest : public testing::Test
{
protected:
    CameraStatus status() const
    {
        return *states.find(2, 0);
    }

    /// What is logged of the camera, without time and thread.
    static std::vector<std::string> lines(CapturedErrors& errors)
    {
        std::vector<std::string> texts;
        for (const std::string& line : errors.linesWith("camera 2/0"))
        {
            texts.push_back(line.substr(line.find("camera 2/0")));
        }
        return texts;
    }

    void fail(const std::string& why, Cause cause)
    {
        condition.onStart();
        condition.onFailure({why, cause});
    }

    CameraStates states;
    CameraCondition condition{states, {2, 0}, "camera 2/0 \"yard\""};
};

using Lines = std::vector<std::string>;

TEST_F(CameraConditionTest, GoesFromIdleOverStartingToRunningAndBack)
{
    CapturedErrors errors;
    EXPECT_EQ(condition.state(), CameraState::idle);
    condition.onStart();
    EXPECT_EQ(condition.state(), CameraState::starting);
    condition.onFrames();
    condition.onFrames();
    EXPECT_EQ(condition.state(), CameraState::running);
    condition.onUnneeded();
    EXPECT_EQ(status().state, CameraState::idle);
    EXPECT_EQ(lines(errors), (Lines{"camera 2/0 \"yard\": starting", "camera 2/0 \"yard\": running"}));
}

TEST_F(CameraConditionTest, EachCauseHasItsState)
{
    const std::vector<std::pair<Cause, CameraState>> table{{Cause::unreachable, CameraState::unreachable},
                                                           {Cause::refused, CameraState::refused},
                                                           {Cause::other, CameraState::failed},
                                                           {Cause::silent, CameraState::frozen},
                                                           {Cause::other, CameraState::frozen}};
    for (const auto& [cause, state] : table)
    {
        fail("why", cause);
        EXPECT_EQ(status().state, state);
        EXPECT_EQ(status().lastError, "why");
    }
}

TEST_F(CameraConditionTest, TriesThatFailAlikeAreOneLineAndACount)
{
    CapturedErrors errors;
    for (int i = 0; i < 12; ++i)
    {
        fail("connection refused by 192.0.2.7:554", Cause::unreachable);
    }
    EXPECT_EQ(status().failuresInState, 12U);
    EXPECT_EQ(status().starts, 12U);
    const WallTime since = status().since;
    fail("connection refused by 192.0.2.7:554", Cause::unreachable);
    EXPECT_EQ(status().since, since);
    condition.onFrames();
    EXPECT_EQ(lines(errors),
              (Lines{"camera 2/0 \"yard\": starting",
                     "camera 2/0 \"yard\": unreachable: connection refused by 192.0.2.7:554",
                     "camera 2/0 \"yard\": running; it was unreachable for 0 s, 13 tries failed"}));
    EXPECT_EQ(status().failuresInState, 0U);
    EXPECT_EQ(status().lastError, "connection refused by 192.0.2.7:554");
}

TEST_F(CameraConditionTest, FurtherCausesOfAStateAreLoggedUpToAMaximum)
{
    CapturedErrors errors;
    for (int i = 0; i < 20; ++i)
    {
        fail("cause " + std::to_string(i), Cause::other);
    }
    const Lines logged = lines(errors);
    ASSERT_EQ(logged.size(), 1 + CameraCondition::maxCauses);
    EXPECT_EQ(logged[2], "camera 2/0 \"yard\": still failed: cause 1");
}

TEST_F(CameraConditionTest, SilenceFreezesUntilFramesCome)
{
    CapturedErrors errors;
    condition.onStart();
    condition.onFrames();
    condition.onSilence(5s);
    condition.onSilence(6s);
    EXPECT_EQ(status().state, CameraState::frozen);
    EXPECT_EQ(status().lastError, "no frames for 5 s");
    condition.onFrames();
    EXPECT_EQ(lines(errors).at(2), "camera 2/0 \"yard\": frozen: no frames for 5 s");
    EXPECT_EQ(lines(errors).at(3), "camera 2/0 \"yard\": running; it was frozen for 0 s");
}

TEST_F(CameraConditionTest, FailureIsKeptWhenNobodyNeedsTheSource)
{
    fail("wrong password", Cause::refused);
    condition.onUnneeded();
    EXPECT_EQ(status().state, CameraState::refused);
}

TEST_F(CameraConditionTest, CameraThatIsLeftAloneKeepsItsErrorAndIsNotLogged)
{
    CapturedErrors errors;
    fail("wrong password", Cause::refused);
    SourceFailure untried("wrong password; it is asked again in 29 s", Cause::refused);
    untried.untried = true;
    condition.onStart();
    condition.onFailure(untried);
    EXPECT_EQ(status().lastError, "wrong password");
    EXPECT_EQ(lines(errors).size(), 2U);
}

TEST_F(CameraConditionTest, CredentialsOfAnErrorAreMasked)
{
    CapturedErrors errors;
    fail("cannot read rtsp://admin:geheim@192.0.2.7/", Cause::other);
    EXPECT_EQ(status().lastError.find("geheim"), std::string::npos);
    EXPECT_TRUE(errors.linesWith("geheim").empty());
}

}  // namespace
}  // namespace refhost
