#include "framework/bus/info.h"

#include <gtest/gtest.h>

namespace corvex::bus {
namespace {

TEST(BusInfo, NewInfoStartsInTheGivenState) {
  for (bool state : {false, true}) {
    Info info = newInfo(MediaType::kEvent, Direction::kOutput, 16, "Notes", Type::kAux, state);
    EXPECT_EQ(info.MediaType, MediaType::kEvent);
    EXPECT_EQ(info.Direction, Direction::kOutput);
    EXPECT_EQ(info.ChannelCount, 16);
    EXPECT_EQ(info.Name, "Notes");
    EXPECT_EQ(info.BusType, Type::kAux);
    EXPECT_EQ(info.IsActive, state);
    EXPECT_EQ(info.defaultActive, state);
    ASSERT_NE(info.active, nullptr);
    EXPECT_EQ(info.active->load(), state);
    EXPECT_EQ(info.Active(), state);
    EXPECT_EQ(info.DefaultActive(), state);
  }
}

TEST(BusInfo, SnapshotSharesTheLiveFlag) {
  Info bus = newInfo(MediaType::kAudio, Direction::kInput, 2, "In", Type::kMain, true);
  Info early = bus.snapshot();
  EXPECT_EQ(early.active, bus.active);

  bus.setActive(false);
  // The earlier snapshot sees the change through the shared flag; its
  // IsActive keeps the value of the moment it was taken.
  EXPECT_FALSE(early.Active());
  EXPECT_TRUE(early.IsActive);
  EXPECT_TRUE(early.DefaultActive());

  Info late = bus.snapshot();
  EXPECT_FALSE(late.IsActive);
  EXPECT_TRUE(late.DefaultActive());

  // Switching through a snapshot reaches the configuration's bus too.
  late.setActive(true);
  EXPECT_TRUE(bus.Active());
  // The default never follows the live state.
  EXPECT_TRUE(bus.DefaultActive());
}

TEST(BusInfo, WithoutALiveFlagIsActiveDecides) {
  Info bus;  // built by hand: no flag
  bus.defaultActive = true;  // ignored without a flag
  bus.IsActive = false;
  EXPECT_FALSE(bus.Active());
  EXPECT_FALSE(bus.DefaultActive());
  bus.setActive(true);
  EXPECT_TRUE(bus.IsActive);
  EXPECT_TRUE(bus.Active());
  EXPECT_TRUE(bus.DefaultActive());
  Info copy = bus.snapshot();
  EXPECT_EQ(copy.active, nullptr);
  EXPECT_TRUE(copy.IsActive);
  // Copies without a flag are independent.
  copy.setActive(false);
  EXPECT_TRUE(bus.Active());
}

}  // namespace
}  // namespace corvex::bus
