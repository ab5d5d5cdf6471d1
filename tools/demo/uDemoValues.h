#pragma once
// Building blocks of the demo data: a seeded random source whose sequence is
// the same on every platform and library, the word lists realistic values are
// drawn from, and date texts in the demo database's format.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// xoshiro256** seeded through splitmix64. The standard distributions differ
// between library implementations; this source and its helpers do not, so a
// seed gives the same rows everywhere. Not for secrets.
class TDemoRandom {
 public:
  explicit TDemoRandom(uint64_t seed);

  uint64_t Next();
  // A whole number in [lo, hi] (hi >= lo).
  int64_t Range(int64_t lo, int64_t hi);
  // True with the probability percent / 100.
  bool Percent(int percent);
  // A number in [lo, hi) with two decimals, as money is held.
  double Money(double lo, double hi);
  // One element of a non-empty list.
  template <class T>
  const T& Pick(std::span<const T> items) {
    return items[static_cast<size_t>(Range(0, static_cast<int64_t>(items.size()) - 1))];
  }

 private:
  uint64_t FState[4];
};

// Word lists of the generator (all non-empty, constant, process lifetime).
std::span<const std::string_view> DemoFirstNames();
std::span<const std::string_view> DemoLastNames();
std::span<const std::string_view> DemoStreetNames();
std::span<const std::string_view> DemoStreetSuffixes();
std::span<const std::string_view> DemoEmailDomains();
std::span<const std::string_view> DemoColors();
std::span<const std::string_view> DemoMaterials();
std::span<const std::string_view> DemoNoteTexts();

// A city with its state, area code and the first three digits of its zip.
struct TDemoCity {
  std::string_view Name;
  std::string_view State;
  int AreaCode;
  int ZipPrefix;
};
std::span<const TDemoCity> DemoCities();

// A department/class/subclass of the item catalogue, with the garment words
// its items are named from.
struct TDemoDcs {
  std::string_view Code;  // nine characters: three each for D, C and S
  std::string_view Dept;
  std::string_view Class;
  std::string_view SubClass;
  std::string_view ItemNoun;
  int Scale;       // scale number (1 apparel, 2 shoes, 3 one size)
  double MinCost;  // cost range of its items
  double MaxCost;
};
std::span<const TDemoDcs> DemoDcsList();

// A date text held by value (no allocation on the generator's hot path).
struct TDemoDateText {
  char Text[20];
  std::string_view View() const { return {Text, 19}; }
};
// A seconds-since-1970 (UTC, no zone) value as "yyyy-mm-ddThh:nn:ss".
TDemoDateText DemoDateText(int64_t epochSeconds);
// Seconds since 1970 of a calendar date at midnight.
int64_t DemoEpochSeconds(int year, int month, int day);
