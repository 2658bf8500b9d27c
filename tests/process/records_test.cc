/*
 * Checks two kinds of plain record: the host transport with its samples-per-beat calculation, and
 * the buffer views built from a bus configuration. The transport tests set fields directly and
 * compare the results exactly. The view tests call busBufferViews for one direction and compare
 * the entries with the buses they came from, also after a bus is deactivated.
 */
#include "framework/process/records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "framework/bus/configuration.h"

namespace corvex::process {
namespace {

TEST(TransportInfo, SamplesPerBeat) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    bool hasTempo;
    double tempo, sampleRate, want;
  };
  // 60 / 90 * 48000 gives 32000. The result is 0 when the tempo flag is off, even with 120 stored,
  // when the tempo is zero, negative or NaN, and when the rate is 0.
  const Case cases[] = {
      {true, 120, 48000, 24000},  {true, 60, 44100, 44100},  {true, 90, 48000, 32000},
      {false, 120, 48000, 0},     {true, 0, 48000, 0},       {true, -120, 48000, 0},
      {true, nan, 48000, 0},      {true, 120, 0, 0},
  };
  for (const Case& c : cases) {
    TransportInfo t;
    t.HasTempo = c.hasTempo;
    t.Tempo = c.tempo;
    EXPECT_EQ(t.GetSamplesPerBeat(c.sampleRate), c.want) << c.tempo << " bpm";
  }
  // Computed as 60 / tempo * rate, in that order.
  TransportInfo t;
  t.HasTempo = true;
  t.Tempo = 133.7;
  // The comparison is exact, so another order such as 60 * 44100 / 133.7 could round differently
  // and fail in the last bit.
  EXPECT_EQ(t.GetSamplesPerBeat(44100), 60 / 133.7 * 44100);
}

TEST(TransportInfo, StartsZeroed) {
  TransportInfo t;
  EXPECT_FALSE(t.IsPlaying || t.IsRecording || t.IsCycling || t.HasTempo ||
               t.HasTimeSignature || t.HasMusicalTime || t.HasBarPosition || t.HasCycle ||
               t.HasContinuousTime);
  EXPECT_EQ(t.Tempo, 0);
  EXPECT_EQ(t.ProjectTimeSamples, 0);
  EXPECT_EQ(t.SamplesToNextClock, 0);
}

TEST(BusBufferViews, OneEntryPerBusOfTheDirection) {
  bus::Configuration config;
  config.AddAudioBus(bus::Direction::kOutput, 2, "Out")
      .AddAudioBus(bus::Direction::kInput, 2, "In")
      .AddAudioBus(bus::Direction::kInput, 1, "Side", bus::Type::kAux, false)
      .AddEventBus(bus::Direction::kInput, 16, "MIDI");
  auto stereo = bus::Stereo();
  bus::Configuration empty;
  struct Case {
    const bus::Configuration* config;
    bus::Direction direction;
    std::vector<std::string> names;
    int32_t channels;
  };
  const Case cases[] = {
      {stereo.get(), bus::Direction::kInput, {"Stereo In"}, 2},
      {stereo.get(), bus::Direction::kOutput, {"Stereo Out"}, 2},
      // The inactive sidechain counts; the event bus does not.
      {&config, bus::Direction::kInput, {"In", "Side"}, 3},
      {&config, bus::Direction::kOutput, {"Out"}, 2},
      {&empty, bus::Direction::kInput, {}, 0},
  };
  for (const Case& c : cases) {
    BusBufferViews views = busBufferViews(*c.config, c.direction);
    EXPECT_EQ(views.channelCount, c.channels);
    ASSERT_EQ(views.buses.size(), c.names.size());
    for (size_t j = 0; j < c.names.size(); ++j) {
      EXPECT_EQ(views.buses[j].BusInfo.Name, c.names[j]);
      EXPECT_TRUE(views.buses[j].Channels.empty());
      // j counts audio buses within one direction, the numbering findBus takes, so adding Out
      // first does not move In from index 0.
      EXPECT_EQ(views.buses[j].BusInfo.active,
                c.config->findBus(bus::MediaType::kAudio, c.direction, int32_t(j))->active)
          << "shares the live flag";
    }
  }
}

TEST(BusBufferViews, SnapshotFollowsActivation) {
  auto config = bus::Stereo();
  BusBufferViews views = busBufferViews(*config, bus::Direction::kInput);
  // The views are taken before this change, so the flag must be shared, not copied, for Active to
  // turn false; the default stays as configured.
  ASSERT_FALSE(config->SetBusActive(bus::MediaType::kAudio, bus::Direction::kInput, 0, false));
  EXPECT_FALSE(views.buses[0].BusInfo.Active());
  EXPECT_TRUE(views.buses[0].BusInfo.DefaultActive());
}

}  // namespace
}  // namespace corvex::process
