// The media parameters: defaults, the service's file, ranges and VIP rules.
#include <gtest/gtest.h>

#include <string>

#include "media/MediaParameters.h"
#include "media/MediaUser.h"

namespace {

class MediaParametersTest : public ::testing::Test {
 protected:
  // The parameters are global, so they are reset both before and after each test.
  void SetUp() override {
    MediaParameters().Reset();
    // The lambda reads the member at each call, so changes to user later in a test take effect at
    // once.
    SetMediaUserSource([this] { return user; });
  }
  void TearDown() override {
    // The source is cleared so that no later test calls into this destroyed fixture.
    SetMediaUserSource({});
    MediaParameters().Reset();
  }
  MediaUser user;
};

TEST_F(MediaParametersTest, DefaultsAndVipRules) {
  CMediaParameters& p = MediaParameters();
  EXPECT_EQ(p.PhotoResolution(), 1200);
  EXPECT_EQ(p.PhotoQuality(), 85);
  EXPECT_EQ(p.ThumbSize(), 100);
  EXPECT_EQ(p.ThumbQuality(), 85);
  EXPECT_EQ(p.VideoMaxArea(), 307200);
  EXPECT_EQ(p.X264Settings(), kDefaultX264Settings);
  // The VIP flag alone changes nothing until loggedIn is also set.
  user.vip = true;  // nobody logged in: ordinary values
  EXPECT_EQ(p.PhotoResolution(), 1200);
  user.loggedIn = true;
  EXPECT_EQ(p.PhotoResolution(), 1400);
  EXPECT_EQ(p.VideoQuality(), 20);
  EXPECT_EQ(p.VideoBitrate(), 650);
  user.vip = false;
  EXPECT_EQ(p.PhotoResolution(), 1200);
  EXPECT_EQ(p.VideoQuality(), 25);
  user.extendedVip = true;
  // With extendedVip, the argument selects the VIP value: true gives 1400 and false gives 1200.
  EXPECT_EQ(p.PhotoResolution(false), 1200);
  EXPECT_EQ(p.PhotoResolution(true), 1400);
  EXPECT_FALSE(p.HdAllowed());
  user.hdAllowed = true;
  EXPECT_TRUE(p.HdAllowed());
}

TEST_F(MediaParametersTest, FileValuesInsideTheirRangesOnly) {
  CMediaParameters& p = MediaParameters();
  // Both a wrong root element and a root without values return false and leave the defaults.
  EXPECT_FALSE(p.ApplyXml("<other><PhotoResolution>2000</PhotoResolution></other>"));
  EXPECT_FALSE(p.ApplyXml("<photoVideoParams></photoVideoParams>"));
  EXPECT_EQ(p.PhotoResolution(), 1200);
  // Each rejected value keeps its default: 2500, 63 and 3201 are out of range, "abc" is not a
  // number, and the empty resolution is ignored. The values that are accepted are still applied.
  EXPECT_TRUE(p.ApplyXml("<photoVideoParams><PhotoResolution>2500</PhotoResolution>"
                         "<PhotoResolutionVip>2400</PhotoResolutionVip><SizeThumb>63</SizeThumb>"
                         "<ThumbQuality>20</ThumbQuality><PhotoQuality>abc</PhotoQuality>"
                         "<VideoMaxArea>1920000</VideoMaxArea><VideoBitrate>3201</VideoBitrate>"
                         "<VideoResolution></VideoResolution><VideoBitrateVip>240</VideoBitrateVip>"
                         "<X264Settings>-preset slow</X264Settings></photoVideoParams>"));
  MediaParameterValues v = p.Values();
  EXPECT_EQ(v.photoResolution, 1200);
  EXPECT_EQ(v.photoResolutionVip, 2400);
  EXPECT_EQ(v.sizeThumb, 100);
  EXPECT_EQ(v.thumbQuality, 20);
  EXPECT_EQ(v.photoQuality, 85);
  EXPECT_EQ(v.videoMaxArea, 1920000);
  EXPECT_EQ(v.videoBitrate, 560);
  EXPECT_EQ(v.videoResolution, 640);
  EXPECT_EQ(v.videoBitrateVip, 240);
  EXPECT_EQ(v.x264Settings, "-preset slow");
}

TEST_F(MediaParametersTest, LoadingKeepsTheDefaultsOnAnyFailure) {
  std::string asked;
  // This records the URL it was asked for and fails the way a missing file would.
  auto failing = [&](const std::string& url) {
    asked = url;
    return CommandResult::Failure("HTTP error 404", "404");
  };
  EXPECT_FALSE(LoadMediaParameters(failing, "http://host/stahnout/update/"));
  // The loader appends "photovideoparams.xml" to the base address it was given.
  EXPECT_EQ(asked, "http://host/stahnout/update/photovideoparams.xml");
  EXPECT_EQ(MediaParameters().PhotoResolution(), 1200);
  // A successful download that is not the parameter XML still returns false.
  auto html = [](const std::string&) { return CommandResult::Success("<html>not found</html>"); };
  EXPECT_FALSE(LoadMediaParameters(html, "http://host/"));
  auto good = [](const std::string&) {
    return CommandResult::Success("<?xml version=\"1.0\"?><photoVideoParams><PhotoResolution>1600"
                                  "</PhotoResolution></photoVideoParams>");
  };
  EXPECT_TRUE(LoadMediaParameters(good, "http://host/"));
  EXPECT_EQ(MediaParameters().PhotoResolution(), 1600);
}

}  // namespace
