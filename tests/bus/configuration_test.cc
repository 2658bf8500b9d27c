/*
 * Exercises the bus list through its lookups, counts and activation switch. A bus is addressed by
 * media type, direction and an index that counts only buses matching both, so its place in the
 * declaration order is not its index. GetBusInfo returns a snapshot that shares the live active
 * flag with the stored bus, while the declared default stays fixed. Channel totals follow the live
 * flag; the sidechain query follows the declaration.
 */
#include "framework/bus/configuration.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "base/error.h"

namespace corvex::bus {
namespace {

constexpr auto kAudio = MediaType::kAudio;
constexpr auto kEvent = MediaType::kEvent;
constexpr auto kIn = Direction::kInput;
constexpr auto kOut = Direction::kOutput;

// Mixed directions in one list, the way a processor may declare them.
std::unique_ptr<Configuration> mixedLayout() {
  auto config = std::make_unique<Configuration>();
  // Outputs and inputs are interleaved on purpose: "Main In" is second in the list but input 0,
  // and "Sidechain" is third but input 1. "Surround Out" leaves out the last argument and starts
  // active, which the total of 8 output channels relies on.
  config->AddAudioBus(kOut, 2, "Main Out")
      .AddAudioBus(kIn, 2, "Main In")
      .AddAudioBus(kIn, 1, "Sidechain", Type::kAux, false)
      .AddAudioBus(kOut, 6, "Surround Out", Type::kAux)
      .AddEventBus(kIn, 16, "MIDI In")
      .AddEventBus(kOut, 1, "Notes Out", Type::kMain, false);
  return config;
}

TEST(Configuration, BusCounts) {
  auto stereo = Stereo();
  auto mixed = mixedLayout();
  Configuration empty;
  // Plain integers, so that rows can hold values such as -1 or 2 that name no media type or
  // direction; these must count as zero buses. The count is of buses, not channels: the 16-channel
  // "MIDI In" adds one.
  struct Case {
    const Configuration* config;
    int32_t media;
    int32_t direction;
    int32_t count;
  };
  const Case cases[] = {
      {stereo.get(), 0, 0, 1}, {stereo.get(), 0, 1, 1}, {stereo.get(), 1, 0, 0},
      {stereo.get(), 1, 1, 0}, {stereo.get(), 2, 0, 0}, {stereo.get(), 2, 1, 0},
      {stereo.get(), -1, 0, 0}, {stereo.get(), 0, 2, 0}, {stereo.get(), 0, -1, 0},
      {mixed.get(), 0, 0, 2},  {mixed.get(), 0, 1, 2},  {mixed.get(), 1, 0, 1},
      {mixed.get(), 1, 1, 1},  {&empty, 0, 0, 0},       {&empty, 1, 1, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.config->GetBusCount(static_cast<MediaType>(c.media),
                                    static_cast<Direction>(c.direction)),
              c.count)
        << "media " << c.media << " direction " << c.direction;
  }
}

TEST(Configuration, StereoLayout) {
  auto config = Stereo();
  ASSERT_EQ(config->audioBuses.size(), 2u);
  EXPECT_TRUE(config->eventBuses.empty());
  struct Case {
    Direction direction;
    const char* name;
  };
  for (const Case& c : {Case{kIn, "Stereo In"}, Case{kOut, "Stereo Out"}}) {
    std::optional<Info> info = config->GetBusInfo(kAudio, c.direction, 0);
    // Stops the test here, since dereferencing an empty optional below would be undefined.
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->MediaType, kAudio);
    EXPECT_EQ(info->Direction, c.direction);
    EXPECT_EQ(info->ChannelCount, 2);
    EXPECT_EQ(info->Name, c.name);
    EXPECT_EQ(info->BusType, Type::kMain);
    EXPECT_TRUE(info->IsActive);
    EXPECT_TRUE(info->DefaultActive());
    // One bus per direction, so index 1 is already past the end.
    EXPECT_FALSE(config->GetBusInfo(kAudio, c.direction, 1).has_value());
  }
  EXPECT_FALSE(config->HasSidechain());
}

TEST(Configuration, IndexCountsOnlyTheSameDirection) {
  auto config = mixedLayout();
  struct Case {
    MediaType media;
    Direction direction;
    int32_t index;
    const char* name;  // null: no bus
  };
  const Case cases[] = {
      {kAudio, kIn, 0, "Main In"},       {kAudio, kIn, 1, "Sidechain"},
      {kAudio, kIn, 2, nullptr},         {kAudio, kIn, -1, nullptr},
      {kAudio, kOut, 0, "Main Out"},     {kAudio, kOut, 1, "Surround Out"},
      {kAudio, kOut, 2, nullptr},        {kEvent, kIn, 0, "MIDI In"},
      {kEvent, kOut, 0, "Notes Out"},    {kEvent, kOut, 1, nullptr},
      {static_cast<MediaType>(2), kIn, 0, nullptr},
      {kAudio, static_cast<Direction>(7), 0, nullptr},
  };
  for (const Case& c : cases) {
    // as_const makes the lookup go through a const Configuration. The internal pointer and the
    // public snapshot must agree on every row, both for hits and for misses.
    const Info* found = std::as_const(*config).findBus(c.media, c.direction, c.index);
    std::optional<Info> info = config->GetBusInfo(c.media, c.direction, c.index);
    if (c.name == nullptr) {
      EXPECT_EQ(found, nullptr) << c.index;
      EXPECT_FALSE(info.has_value()) << c.index;
      // Nothing was found, so there is no name or flag to compare.
      continue;
    }
    ASSERT_NE(found, nullptr) << c.name;
    ASSERT_TRUE(info.has_value()) << c.name;
    EXPECT_EQ(found->Name, c.name);
    EXPECT_EQ(info->Name, c.name);
    EXPECT_EQ(info->active, found->active) << "a snapshot shares the live flag";
  }
}

TEST(Configuration, SetBusActiveKeepsTheDefault) {
  auto config = Stereo();
  // A returned error tests false on success, so ASSERT_FALSE here means the bus was found and
  // switched.
  ASSERT_FALSE(config->SetBusActive(kAudio, kIn, 0, false));
  std::optional<Info> info = config->GetBusInfo(kAudio, kIn, 0);
  ASSERT_TRUE(info.has_value());
  EXPECT_FALSE(info->IsActive);
  EXPECT_FALSE(info->Active());
  EXPECT_TRUE(info->DefaultActive()) << "flags report the default, not the current state";
  // The output bus is untouched.
  EXPECT_TRUE(config->GetBusInfo(kAudio, kOut, 0)->Active());

  ASSERT_FALSE(config->SetBusActive(kAudio, kIn, 0, true));
  // The snapshot was taken while the bus was off. It is asked again without a new GetBusInfo call,
  // which shows that Active() reads the shared flag and not a copied value.
  EXPECT_TRUE(info->Active()) << "an earlier snapshot follows the live flag";
}

TEST(Configuration, SetBusActiveOnAMissingBus) {
  auto config = Stereo();
  struct Case {
    int32_t media, direction, index;
    const char* message;
  };
  // The message repeats the requested numbers unchanged, even those outside the enumerations, so a
  // failed request can be traced from its text.
  const Case cases[] = {
      {0, 0, 1, "bus not found: mediaType=0, direction=0, index=1"},
      {0, 1, -1, "bus not found: mediaType=0, direction=1, index=-1"},
      {1, 1, 0, "bus not found: mediaType=1, direction=1, index=0"},
      {5, 0, 0, "bus not found: mediaType=5, direction=0, index=0"},
      {0, -3, 0, "bus not found: mediaType=0, direction=-3, index=0"},
  };
  for (const Case& c : cases) {
    Error err = config->SetBusActive(static_cast<MediaType>(c.media),
                                     static_cast<Direction>(c.direction), c.index, false);
    ASSERT_TRUE(err);
    EXPECT_EQ(err.Message(), c.message);
    // The text differs from row to row, so callers should test for the kind with Is instead of
    // comparing messages.
    EXPECT_TRUE(Is(err, ErrBusNotFound));
  }
  EXPECT_TRUE(config->GetBusInfo(kAudio, kIn, 0)->Active()) << "nothing changed";
}

TEST(Configuration, ActiveChannelCountsAndSidechain) {
  auto config = mixedLayout();
  // Inputs: 2 active + 1 inactive sidechain; outputs: 2 + 6, both active.
  EXPECT_EQ(config->GetActiveInputChannelCount(), 2);
  // Stereo main plus six surround channels, 2 + 6.
  EXPECT_EQ(config->GetActiveOutputChannelCount(), 8);
  EXPECT_TRUE(config->HasSidechain()) << "declared, even while inactive";

  // Input 1 is the mono sidechain and output 0 the stereo main, so inputs go from 2 to 2 + 1 = 3
  // and outputs from 8 to 8 - 2 = 6.
  ASSERT_FALSE(config->SetBusActive(kAudio, kIn, 1, true));
  ASSERT_FALSE(config->SetBusActive(kAudio, kOut, 0, false));
  EXPECT_EQ(config->GetActiveInputChannelCount(), 3);
  EXPECT_EQ(config->GetActiveOutputChannelCount(), 6);

  // Event buses never count as channels; an aux output is no sidechain.
  Configuration events;
  // The 16 event channels would show up in the input total if media types were mixed, and the aux
  // output would pass for a sidechain if direction were ignored.
  events.AddEventBus(kIn, 16, "MIDI").AddAudioBus(kOut, 2, "Out", Type::kAux);
  EXPECT_EQ(events.GetActiveInputChannelCount(), 0);
  EXPECT_EQ(events.GetActiveOutputChannelCount(), 2);
  EXPECT_FALSE(events.HasSidechain());
}

}  // namespace
}  // namespace corvex::bus
