#include "midi/devices/fluidsynth/calibration/zone_agreement.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>

namespace sonavel {
namespace {

const SampleZone* ZoneOf(const KeyZones& zones, int key, std::uint32_t signature) {
  for (const auto& layer : zones[std::size_t(key)])
    if (layer.Signature == signature) return &layer.Zone;
  return nullptr;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

// Of a zone's keys sorted by their distance from its root, how far the keys agreed on reach: the
// keys near the root: far from it the sample is played so far down or up that its own vibrato or
// wobble no longer fits the measured stretch (three octaves down, a 5 Hz vibrato swings in 1.6 s),
// and its fundamental nears the ends of the search. Those within MostZoneReach keys of the root,
// or the three nearest.
template <typename Pair>
int Reach(const std::vector<Pair>& byDistance) {
  return std::max(MostZoneReach, byDistance[std::min<std::size_t>(2, byDistance.size() - 1)].first);
}

// Whether a figure is within what a measurement corrects (further, it refuses the key as too far).
bool Correctable(float cents) { return std::abs(double(cents)) <= MaxCorrectableCents - 1.0; }

// The layer of a measured key that AgreeZones takes into its zone's agreement, or null.
const LayerError* AgreedLayer(const KeyError& key, std::uint32_t signature) {
  if (!key.Reliable) return nullptr;
  const LayerError* layer = key.Find(signature);
  return layer != nullptr && layer->Reliable ? layer : nullptr;
}

}  // namespace

std::array<bool, 128> KeysStillToMeasure(const ProgramErrors& errors, const KeyZones& zones,
                                         const std::array<bool, 128>& complete) {
  std::array<bool, 128> wanted{};
  std::map<std::uint32_t, std::vector<std::pair<int, int>>> byZone;  // distance from the root, key
  for (int key = 0; key < 128; ++key) {
    const KeyError& measured = errors.Keys[std::size_t(key)];
    const bool own = !complete[std::size_t(key)] || zones[std::size_t(key)].empty() ||
                     std::any_of(zones[std::size_t(key)].begin(), zones[std::size_t(key)].end(),
                                 [](const LayerZone& layer) { return !layer.Zone.SharedByItsKeys(); });
    if (own) {
      wanted[std::size_t(key)] = !measured.Measured();
      continue;
    }
    for (const auto& layer : zones[std::size_t(key)]) {
      // Layers alike in every generator (a stereo pair of one setting) are told apart by nothing a
      // measurement keeps: both go by the first one's zone, as AgreeZones takes them.
      if (ZoneOf(zones, key, layer.Signature) != &layer.Zone) continue;
      // A key measured counts only where its layer was agreed on; one not measured may be.
      if (measured.Measured() && AgreedLayer(measured, layer.Signature) == nullptr) continue;
      byZone[layer.Zone.Id].emplace_back(std::abs(key - layer.Zone.RootKey), key);
    }
  }
  for (auto& [id, keys] : byZone) {
    std::sort(keys.begin(), keys.end());
    const int reach = Reach(keys);
    for (const auto& [distance, key] : keys)
      if (distance <= reach && !errors.Keys[std::size_t(key)].Measured()) wanted[std::size_t(key)] = true;
  }
  return wanted;
}

std::vector<ZoneReport> AgreeZones(ProgramErrors& errors, const KeyZones& zones, bool fillUnmeasured) {
  struct Measured {
    std::vector<std::pair<int, double>> AtRoot;  // distance of the key from the root, the figure
    int FirstKey = 127, LastKey = 0;
  };
  std::map<std::uint32_t, Measured> byZone;
  for (int key = 0; key < 128; ++key) {
    const KeyError& measured = errors.Keys[std::size_t(key)];
    if (!measured.Reliable) continue;
    for (int i = 0; i < measured.LayerCount; ++i) {
      const LayerError& layer = measured.Layers[std::size_t(i)];
      const SampleZone* zone = ZoneOf(zones, key, layer.Signature);
      if (!layer.Reliable || zone == nullptr || !zone->SharedByItsKeys()) continue;
      auto& m = byZone[zone->Id];
      m.AtRoot.emplace_back(std::abs(key - zone->RootKey), double(layer.Cents) - zone->DriftCents(key));
      m.FirstKey = std::min(m.FirstKey, key);
      m.LastKey = std::max(m.LastKey, key);
    }
  }
  std::map<std::uint32_t, double> agreed;
  std::vector<ZoneReport> reports;
  for (auto& [id, m] : byZone) {
    std::sort(m.AtRoot.begin(), m.AtRoot.end());
    const int reach = Reach(m.AtRoot);
    std::vector<double> near;
    for (const auto& [distance, cents] : m.AtRoot)
      if (distance <= reach) near.push_back(cents);
    const double median = Median(near);
    agreed[id] = median;
    const auto [lo, hi] = std::minmax_element(near.begin(), near.end());
    if (*hi - *lo > MostZoneSpreadCents)
      reports.push_back({id, m.FirstKey, m.LastKey, int(near.size()), median, *hi - *lo});
  }
  for (int key = 0; key < 128; ++key) {
    KeyError& measured = errors.Keys[std::size_t(key)];
    if (!measured.Reliable) continue;
    // The key's figure (its layers' mean by loudness) moves as its layers do on average.
    double moved = 0.0;
    int count = 0;
    for (int i = 0; i < measured.LayerCount; ++i) {
      LayerError& layer = measured.Layers[std::size_t(i)];
      if (!layer.Reliable) continue;
      ++count;
      const SampleZone* zone = ZoneOf(zones, key, layer.Signature);
      if (zone == nullptr || !zone->SharedByItsKeys()) continue;
      const auto cents = float(agreed[zone->Id] + zone->DriftCents(key));
      // Far from the root of a zone that is not 100 cents a key, the drift takes the figure past
      // what a correction may move: the key keeps what it measured itself.
      if (!Correctable(cents)) continue;
      moved += double(cents) - double(layer.Cents);
      layer.Cents = cents;
    }
    if (count > 0) measured.Cents += moved / count;
  }
  if (fillUnmeasured) {
    for (int key = 0; key < 128; ++key) {
      KeyError& filled = errors.Keys[std::size_t(key)];
      const auto& layers = zones[std::size_t(key)];
      if (filled.Measured() || layers.empty() || layers.size() > std::size_t(MaxLayers)) continue;
      // Each layer by the first zone of its signature, as a measured key's layers are agreed.
      if (!std::all_of(layers.begin(), layers.end(), [&](const LayerZone& layer) {
            const SampleZone* zone = ZoneOf(zones, key, layer.Signature);
            return zone->SharedByItsKeys() && agreed.count(zone->Id) != 0;
          }))
        continue;
      filled.Reliable = true;
      filled.Refusal = KeyRefusal::None;
      filled.LayerCount = std::uint8_t(layers.size());
      double sum = 0.0;
      int reliable = 0;
      for (std::size_t i = 0; i < layers.size(); ++i) {
        const SampleZone* zone = ZoneOf(zones, key, layers[i].Signature);
        const auto cents = float(agreed[zone->Id] + zone->DriftCents(key));
        // Beyond what a correction may move: refused, as measuring the key would refuse it.
        const bool correctable = Correctable(cents);
        filled.Layers[i] = {layers[i].Signature, correctable, correctable ? cents : 0.0f};
        if (!correctable) {
          if (filled.Refusal == KeyRefusal::None) filled.Refusal = KeyRefusal::TooFar;
          continue;
        }
        sum += double(cents);
        ++reliable;
      }
      filled.Reliable = reliable > 0;
      // The key's figure as a file holds it: its layers' mean.
      filled.Cents = reliable > 0 ? sum / double(reliable) : 0.0;
      // Layers detuned on purpose stay so at every key of their zones: as the nearest key measured
      // that plays the first of them.
      for (int distance = 1; distance < 128; ++distance) {
        const KeyError* nearest = nullptr;
        for (const int other : {key - distance, key + distance}) {
          if (other < 0 || other > 127 || nearest != nullptr) continue;
          for (const auto& layer : zones[std::size_t(other)])
            if (layer.Zone.Id == layers[0].Zone.Id && errors.Keys[std::size_t(other)].Reliable) nearest = &errors.Keys[std::size_t(other)];
        }
        if (nearest == nullptr) continue;
        filled.Detuned = nearest->Detuned;
        break;
      }
    }
  }
  return reports;
}

}  // namespace sonavel
