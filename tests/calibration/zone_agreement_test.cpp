// One figure per sample zone: the median of what its keys measured, moved at each key by the zone's
// drift where its scale tuning is not 100; zones whose keys disagree are reported, and what cannot
// share a figure keeps its own.
#include "midi/devices/fluidsynth/calibration/zone_agreement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace sonavel {
namespace {

constexpr std::uint32_t kLeft = 0x11, kRight = 0x22;

SampleZone Zone(std::uint32_t id, int root, int scale = 100, int fixedKey = -1) {
  SampleZone zone;
  zone.Id = id;
  zone.RootKey = root;
  zone.ScaleTuning = scale;
  zone.FixedKey = fixedKey;
  return zone;
}

// A key measured with two layers (signatures kLeft and kRight) at the figures given.
void Measure(ProgramErrors& errors, int key, float left, float right) {
  KeyError& k = errors.Keys[std::size_t(key)];
  k.Reliable = true;
  k.Refusal = KeyRefusal::None;
  k.LayerCount = 2;
  k.Layers[0] = {kLeft, true, left};
  k.Layers[1] = {kRight, true, right};
  k.Cents = (left + right) / 2.0;
}

TEST(ZoneAgreement, EveryKeyOfAZoneGetsTheMedianOfItsKeys) {
  ProgramErrors errors;
  KeyZones zones;
  // Keys 60-64: the left layer is one zone, whose key 62 locked onto a sideband (+17 cents); the
  // right layer is a zone of 50 cents a key around root 62.
  const float left[] = {-3.0f, -3.1f, 14.0f, -2.9f, -3.0f};
  for (int key = 60; key <= 64; ++key) {
    const float right = float(2.0 + (50 - 100) * (key - 62)) + (key == 63 ? 0.4f : 0.0f);
    Measure(errors, key, left[key - 60], right);
    zones[std::size_t(key)] = {{kLeft, Zone(7, 60)}, {kRight, Zone(9, 62, 50)}};
  }
  // Key 65 plays the right zone with a fixed key, and its left layer's zone is unknown.
  Measure(errors, 65, 5.0f, 30.0f);
  zones[65] = {{kRight, Zone(10, 62, 100, 72)}};
  const auto reports = AgreeZones(errors, zones);
  for (int key = 60; key <= 64; ++key) {
    EXPECT_FLOAT_EQ(errors.Keys[std::size_t(key)].Layers[0].Cents, -3.0f) << key;
    EXPECT_FLOAT_EQ(errors.Keys[std::size_t(key)].Layers[1].Cents, float(2.0 + (50 - 100) * (key - 62))) << key;
  }
  EXPECT_DOUBLE_EQ(errors.Keys[62].Cents, (-3.0 + 2.0) / 2.0) << "the key's figure follows its layers";
  EXPECT_FLOAT_EQ(errors.Keys[65].Layers[0].Cents, 5.0f);
  EXPECT_FLOAT_EQ(errors.Keys[65].Layers[1].Cents, 30.0f);
  // The left zone's keys disagreed by 17 cents; the right zone's by 0.4, within a cent.
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].Zone, 7u);
  EXPECT_EQ(reports[0].FirstKey, 60);
  EXPECT_EQ(reports[0].LastKey, 64);
  EXPECT_EQ(reports[0].Keys, 5);
  EXPECT_NEAR(reports[0].SpreadCents, 17.1, 1e-4);
}

// A sample played three octaves below its root slows its own vibrato past what the measured stretch
// holds: the keys far from the root measure wrong, however many they are, and are not agreed on.
TEST(ZoneAgreement, TheKeysNearTheRootAreAgreedOn) {
  ProgramErrors errors;
  KeyZones zones;
  for (int key = 30; key <= 62; ++key) {
    const bool near = key >= 53;  // within seven keys of the root
    const float nearFigure = key == 53 ? 1.0f : key == 62 ? 1.2f : 1.1f;
    Measure(errors, key, near ? nearFigure : 12.0f + float(key % 3), 0.0f);
    zones[std::size_t(key)] = {{kLeft, Zone(7, 60)}};
  }
  const auto reports = AgreeZones(errors, zones);
  EXPECT_FLOAT_EQ(errors.Keys[30].Layers[0].Cents, 1.1f);
  EXPECT_FLOAT_EQ(errors.Keys[62].Layers[0].Cents, 1.1f);
  EXPECT_TRUE(reports.empty()) << "the keys agreed on are within a cent";
  // Far from every key measured: the three nearest are agreed on.
  ProgramErrors far;
  KeyZones farZones;
  for (const int key : {20, 21, 22, 23}) {
    Measure(far, key, float(key), 0.0f);
    farZones[std::size_t(key)] = {{kLeft, Zone(7, 60)}};
  }
  AgreeZones(far, farZones);
  EXPECT_FLOAT_EQ(far.Keys[20].Layers[0].Cents, 22.0f);
}

// A zone of 50 cents a key agreed at its root: a key an octave away sounds 600 cents off, past what
// a correction moves. A key given the zone's figure is refused there as too far, as measuring it
// would; one measured keeps its own figure.
TEST(ZoneAgreement, AFigureDriftedPastTheCorrectableRangeIsNotGiven) {
  ProgramErrors errors;
  KeyZones zones;
  for (int key = 48; key <= 72; ++key) zones[std::size_t(key)] = {{kLeft, Zone(9, 60, 50)}};
  for (const int key : {59, 60, 61, 63}) {
    KeyError& k = errors.Keys[std::size_t(key)];
    k.Reliable = true;
    k.Refusal = KeyRefusal::None;
    k.LayerCount = 1;
    k.Layers[0] = {kLeft, true, key == 63 ? -55.0f : float(2.0 + (50 - 100) * (key - 60))};
  }
  AgreeZones(errors, zones, true);
  EXPECT_FLOAT_EQ(errors.Keys[59].Layers[0].Cents, 52.0f);
  EXPECT_FLOAT_EQ(errors.Keys[61].Layers[0].Cents, -48.0f);
  EXPECT_FLOAT_EQ(errors.Keys[63].Layers[0].Cents, -55.0f) << "measured itself: kept, not -148";
  for (const int key : {48, 58, 62, 72}) {
    EXPECT_FALSE(errors.Keys[std::size_t(key)].Reliable) << key;
    EXPECT_EQ(errors.Keys[std::size_t(key)].Refusal, KeyRefusal::TooFar) << key;
  }
}

TEST(ZoneAgreement, RefusedKeysAndLayersAreLeftAlone) {
  ProgramErrors errors;
  KeyZones zones;
  for (int key = 60; key <= 62; ++key) {
    Measure(errors, key, 1.0f + 0.1f * float(key - 60), 0.0f);
    zones[std::size_t(key)] = {{kLeft, Zone(7, 60)}, {kRight, Zone(8, 60)}};
  }
  errors.Keys[61].Layers[1].Reliable = false;
  errors.Keys[61].Layers[1].Cents = 40.0f;
  errors.Keys[62].Reliable = false;
  errors.Keys[62].Refusal = KeyRefusal::NoPitch;
  EXPECT_TRUE(AgreeZones(errors, zones).empty());
  EXPECT_FLOAT_EQ(errors.Keys[60].Layers[0].Cents, 1.05f) << "the median of the two measured keys";
  EXPECT_FLOAT_EQ(errors.Keys[61].Layers[1].Cents, 40.0f);
  EXPECT_FALSE(errors.Keys[61].Layers[1].Reliable);
  EXPECT_FLOAT_EQ(errors.Keys[62].Layers[0].Cents, 1.2f);
}


// Measuring only the keys that the agreement takes (near the zones' roots, and what no zone speaks
// for), then giving the others their zones' figures, ends with every key as measuring them all
// does: a zone of five octaves with its root near the top, one whose root lies past its keys, one
// of 98 cents a key, a fixed key, a key whose layer's zone is unknown, a key that sounds nothing,
// a stereo pair whose two layers nothing tells apart, and refusals near the root that let further
// keys in.
TEST(ZoneAgreement, MeasuringTheKeysNearTheRootsGivesWhatMeasuringThemAllGives) {
  KeyZones zones;
  std::array<bool, 128> complete{};
  for (int key = 20; key <= 100; ++key) {
    complete[std::size_t(key)] = true;
    if (key <= 62)
      zones[std::size_t(key)] = {{kLeft, Zone(7, 60)}, {kRight, key <= 50 ? Zone(8, 90) : Zone(9, 62, 98)}};
    else if (key <= 91)
      zones[std::size_t(key)] = {{kLeft, key == 70 ? Zone(10, 60, 100, 72) : Zone(11, 80)}};
    else  // a stereo pair alike in every generator: one signature, two zones
      zones[std::size_t(key)] = {{kLeft, Zone(12, 120)}, {kLeft, Zone(13, 120)}};
  }
  complete[75] = false;  // a layer whose zone was not found
  zones[75].pop_back();
  complete[100] = false;  // sounds nothing, as every key outside 20-99
  zones[100].clear();
  // What a key alone measures: close to the zone's figure near its root, far off away from it
  // (a vibrato slowed past the stretch); keys 59 and 49 refuse, and key 61's right layer.
  const auto strike = [](int key) {
    KeyError k;
    if (key < 20 || key >= 100) {
      k.Refusal = KeyRefusal::Silent;
      return k;
    }
    if (key == 59 || key == 49) {
      k.Refusal = KeyRefusal::NoPitch;
      return k;
    }
    const float left = key <= 62 ? (key >= 53 ? 1.0f + 0.05f * float(key % 4) : 12.0f + float(key % 5))
                                 : (std::abs(key - 80) <= 7 ? -2.0f - 0.1f * float(key % 3) : 9.0f);
    const float right = key <= 50 ? float(key) : float(3.0 + (98 - 100) * (key - 62) + 0.1 * (key % 2));
    k.Reliable = true;
    k.Refusal = KeyRefusal::None;
    if (key >= 92) {
      const float pair = key >= 97 ? -1.5f + 0.1f * float(key % 2) : 7.0f;
      k.LayerCount = 2;
      k.Layers[0] = {kLeft, true, pair};
      k.Layers[1] = {kLeft, true, pair};
      k.Cents = pair;
      return k;
    }
    k.LayerCount = key <= 62 ? 2 : 1;
    k.Layers[0] = {kLeft, true, left};
    k.Layers[1] = {kRight, key != 61, right};
    k.Cents = key <= 62 ? (left + right) / 2.0 : left;
    return k;
  };
  ProgramErrors all;
  for (int key = 0; key < 128; ++key) all.Keys[std::size_t(key)] = strike(key);
  const auto allReports = AgreeZones(all, zones);

  ProgramErrors some;
  std::vector<int> measured;
  for (auto wanted = KeysStillToMeasure(some, zones, complete);; wanted = KeysStillToMeasure(some, zones, complete)) {
    bool any = false;
    for (int key = 0; key < 128; ++key) {
      if (!wanted[std::size_t(key)]) continue;
      ASSERT_FALSE(some.Keys[std::size_t(key)].Measured()) << "asked twice: " << key;
      some.Keys[std::size_t(key)] = strike(key);
      measured.push_back(key);
      any = true;
    }
    if (!any) break;
  }
  const auto someReports = AgreeZones(some, zones, true);
  for (int key = 0; key < 128; ++key) {
    const KeyError& a = all.Keys[std::size_t(key)];
    const KeyError& b = some.Keys[std::size_t(key)];
    ASSERT_EQ(a.Reliable, b.Reliable) << key;
    ASSERT_EQ(a.Refusal, b.Refusal) << key;
    for (int i = 0; i < a.LayerCount; ++i) {
      const LayerError* same = b.Find(a.Layers[std::size_t(i)].Signature);
      if (!a.Layers[std::size_t(i)].Reliable) {
        EXPECT_TRUE(same == nullptr || !same->Reliable) << key;
        continue;
      }
      ASSERT_NE(same, nullptr) << key << " layer " << i;
      EXPECT_FLOAT_EQ(same->Cents, a.Layers[std::size_t(i)].Cents) << key << " layer " << i;
    }
  }
  ASSERT_EQ(allReports.size(), someReports.size());
  for (std::size_t i = 0; i < allReports.size(); ++i) EXPECT_DOUBLE_EQ(allReports[i].Cents, someReports[i].Cents);
  // Of the 80 keys that sound, those near the roots (53-62; 48-50 for the zone whose root lies
  // beyond its keys, and 47 once 49 refused; 73-87; 97-99 for the pair), the fixed key 70 and the
  // incomplete 75; and the keys that sound nothing.
  std::vector<int> expected = {47, 48, 49, 50, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 70, 73, 74, 75,
                               76, 77, 78, 79, 80, 81, 82, 83, 84, 85, 86, 87, 97, 98, 99};
  for (int key = 0; key < 128; ++key)
    if (key < 20 || key >= 100) expected.push_back(key);
  std::sort(expected.begin(), expected.end());
  std::sort(measured.begin(), measured.end());
  EXPECT_EQ(measured, expected);
}

}  // namespace
}  // namespace sonavel
