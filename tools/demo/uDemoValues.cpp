#include "tools/demo/uDemoValues.h"

#include <array>

namespace {

uint64_t SplitMix(uint64_t& x) {
  uint64_t z = (x += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

uint64_t Rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

constexpr std::array<std::string_view, 64> kFirstNames = {
    "James",   "Mary",      "Robert",  "Patricia", "John",    "Jennifer", "Michael",  "Linda",
    "David",   "Elizabeth", "William", "Barbara",  "Richard", "Susan",    "Joseph",   "Jessica",
    "Thomas",  "Sarah",     "Charles", "Karen",    "Daniel",  "Lisa",     "Matthew",  "Nancy",
    "Anthony", "Betty",     "Mark",    "Sandra",   "Donald",  "Ashley",   "Steven",   "Emily",
    "Paul",    "Kimberly",  "Andrew",  "Donna",    "Joshua",  "Michelle", "Kenneth",  "Carol",
    "Kevin",   "Amanda",    "Brian",   "Melissa",  "George",  "Deborah",  "Timothy",  "Stephanie",
    "Ronald",  "Rebecca",   "Jason",   "Laura",    "Edward",  "Sharon",   "Jeffrey",  "Cynthia",
    "Ryan",    "Kathleen",  "Jacob",   "Amy",      "Gary",    "Angela",   "Nicholas", "Shirley"};

constexpr std::array<std::string_view, 80> kLastNames = {
    "Smith",    "Johnson",   "Williams", "Brown",     "Jones",    "Garcia",   "Miller",
    "Davis",    "Rodriguez", "Martinez", "Hernandez", "Lopez",    "Gonzalez", "Wilson",
    "Anderson", "Thomas",    "Taylor",   "Moore",     "Jackson",  "Martin",   "Lee",
    "Perez",    "Thompson",  "White",    "Harris",    "Sanchez",  "Clark",    "Ramirez",
    "Lewis",    "Robinson",  "Walker",   "Young",     "Allen",    "King",     "Wright",
    "Scott",    "Torres",    "Nguyen",   "Hill",      "Flores",   "Green",    "Adams",
    "Nelson",   "Baker",     "Hall",     "Rivera",    "Campbell", "Mitchell", "Carter",
    "Roberts",  "Gomez",     "Phillips", "Evans",     "Tester",   "Diaz",     "Parker",
    "Cruz",     "Edwards",   "Collins",  "Reyes",     "Stewart",  "Morris",   "Morales",
    "Murphy",   "Cook",      "Rogers",   "Gutierrez", "Ortiz",    "Morgan",   "Cooper",
    "Peterson", "Bailey",    "Reed",     "Kelly",     "Howard",   "Ramos",    "Kim",
    "Cox",      "Ward",      "O'Brien"};

constexpr std::array<std::string_view, 30> kStreetNames = {
    "Maple",    "Oak",     "Pine",   "Cedar",     "Elm",    "Washington", "Lake",     "Hill",
    "Park",     "Main",    "Church", "Highland",  "Sunset", "Willow",     "Jackson",  "Lincoln",
    "Franklin", "Madison", "River",  "Spring",    "Meadow", "Forest",     "Chestnut", "Walnut",
    "Ridge",    "Valley",  "Adams",  "Jefferson", "Harbor", "Mill"};

constexpr std::array<std::string_view, 8> kStreetSuffixes = {"St", "Ave", "Blvd", "Rd",
                                                             "Ln", "Dr",  "Ct",   "Way"};

constexpr std::array<std::string_view, 6> kEmailDomains = {"example.com",      "example.net",
                                                           "example.org",      "mail.example.com",
                                                           "post.example.net", "shop.example.org"};

constexpr std::array<std::string_view, 10> kColors = {"BLACK", "WHITE", "NAVY", "RED",   "GREY",
                                                      "OLIVE", "KHAKI", "BLUE", "BROWN", "PINK"};

constexpr std::array<std::string_view, 8> kMaterials = {"Cotton",  "Linen",     "Wool", "Denim",
                                                        "Leather", "Polyester", "Silk", "Fleece"};

constexpr std::array<std::string_view, 8> kNotes = {
    "Prefers e-mail contact",  "Ask about loyalty programme",  "Tax exempt certificate on file",
    "Frequent online shopper", "Call before delivery",         "Gift wrap every order",
    "VIP preview invitations", "Returns need manager approval"};

constexpr std::array<TDemoCity, 20> kCities = {{
    {"Springfield", "IL", 217, 627}, {"Portland", "OR", 503, 972},  {"Austin", "TX", 512, 787},
    {"Denver", "CO", 303, 802},      {"Madison", "WI", 608, 537},   {"Columbus", "OH", 614, 432},
    {"Raleigh", "NC", 919, 276},     {"Boise", "ID", 208, 837},     {"Albany", "NY", 518, 122},
    {"Richmond", "VA", 804, 232},    {"Tucson", "AZ", 520, 857},    {"Omaha", "NE", 402, 681},
    {"Savannah", "GA", 912, 314},    {"Burlington", "VT", 802, 54}, {"Spokane", "WA", 509, 992},
    {"Tulsa", "OK", 918, 741},       {"Fresno", "CA", 559, 937},    {"Lexington", "KY", 859, 405},
    {"Reno", "NV", 775, 895},        {"Eugene", "OR", 541, 974},
}};

constexpr std::array<TDemoDcs, 16> kDcs = {{
    {"WOMTOPTEE", "WOMENS", "TOPS", "TEES", "Crew Tee", 1, 4.0, 14.0},
    {"WOMTOPBLO", "WOMENS", "TOPS", "BLOUSES", "Blouse", 1, 9.0, 32.0},
    {"WOMBTMJEA", "WOMENS", "BOTTOMS", "JEANS", "Slim Jean", 1, 14.0, 45.0},
    {"WOMBTMSKI", "WOMENS", "BOTTOMS", "SKIRTS", "A-Line Skirt", 1, 10.0, 30.0},
    {"WOMDREDAY", "WOMENS", "DRESSES", "DAY", "Wrap Dress", 1, 16.0, 60.0},
    {"MENTOPTEE", "MENS", "TOPS", "TEES", "Pocket Tee", 1, 4.0, 12.0},
    {"MENTOPSHI", "MENS", "TOPS", "SHIRTS", "Oxford Shirt", 1, 11.0, 35.0},
    {"MENBTMJEA", "MENS", "BOTTOMS", "JEANS", "Straight Jean", 1, 14.0, 42.0},
    {"MENBTMCHI", "MENS", "BOTTOMS", "CHINOS", "Chino", 1, 12.0, 34.0},
    {"MENOUTJAC", "MENS", "OUTERWEAR", "JACKETS", "Field Jacket", 1, 30.0, 110.0},
    {"FTWWOMSNE", "FOOTWEAR", "WOMENS", "SNEAKERS", "Court Sneaker", 2, 18.0, 55.0},
    {"FTWMENBOO", "FOOTWEAR", "MENS", "BOOTS", "Chelsea Boot", 2, 35.0, 90.0},
    {"FTWKIDSAN", "FOOTWEAR", "KIDS", "SANDALS", "Sport Sandal", 2, 8.0, 22.0},
    {"ACCBAGTOT", "ACCESSORIES", "BAGS", "TOTES", "Canvas Tote", 3, 6.0, 28.0},
    {"ACCHATCAP", "ACCESSORIES", "HATS", "CAPS", "Ball Cap", 3, 4.0, 12.0},
    {"ACCBELLEA", "ACCESSORIES", "BELTS", "LEATHER", "Leather Belt", 3, 7.0, 25.0},
}};

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
int64_t DaysFromCivil(int y, int m, int d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

}  // namespace

TDemoRandom::TDemoRandom(uint64_t seed) {
  uint64_t x = seed;
  for (auto& s : FState) s = SplitMix(x);
}

uint64_t TDemoRandom::Next() {
  const uint64_t result = Rotl(FState[1] * 5, 7) * 9;
  const uint64_t t = FState[1] << 17;
  FState[2] ^= FState[0];
  FState[3] ^= FState[1];
  FState[1] ^= FState[2];
  FState[0] ^= FState[3];
  FState[2] ^= t;
  FState[3] = Rotl(FState[3], 45);
  return result;
}

int64_t TDemoRandom::Range(int64_t lo, int64_t hi) {
  const uint64_t span = static_cast<uint64_t>(hi - lo) + 1;
  // Multiply-shift keeps the bias negligible for the small spans used here.
  const unsigned __int128 wide = static_cast<unsigned __int128>(Next()) * span;
  return lo + static_cast<int64_t>(wide >> 64);
}

bool TDemoRandom::Percent(int percent) { return Range(0, 99) < percent; }

double TDemoRandom::Money(double lo, double hi) {
  const int64_t cents = Range(static_cast<int64_t>(lo * 100), static_cast<int64_t>(hi * 100) - 1);
  return static_cast<double>(cents) / 100.0;
}

std::span<const std::string_view> DemoFirstNames() { return kFirstNames; }
std::span<const std::string_view> DemoLastNames() { return kLastNames; }
std::span<const std::string_view> DemoStreetNames() { return kStreetNames; }
std::span<const std::string_view> DemoStreetSuffixes() { return kStreetSuffixes; }
std::span<const std::string_view> DemoEmailDomains() { return kEmailDomains; }
std::span<const std::string_view> DemoColors() { return kColors; }
std::span<const std::string_view> DemoMaterials() { return kMaterials; }
std::span<const std::string_view> DemoNoteTexts() { return kNotes; }
std::span<const TDemoCity> DemoCities() { return kCities; }
std::span<const TDemoDcs> DemoDcsList() { return kDcs; }

int64_t DemoEpochSeconds(int year, int month, int day) {
  return DaysFromCivil(year, month, day) * 86400;
}

TDemoDateText DemoDateText(int64_t epochSeconds) {
  int64_t days = epochSeconds / 86400;
  int64_t secs = epochSeconds % 86400;
  if (secs < 0) {
    secs += 86400;
    --days;
  }
  // civil_from_days
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const int64_t doe = days - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  const int y = static_cast<int>(yoe + era * 400 + (m <= 2));
  // Written digit by digit: snprintf is the slowest part of a generated row.
  TDemoDateText out{};
  auto put = [&out](int pos, int value, int width) {
    for (int k = width - 1; k >= 0; --k) {
      out.Text[pos + k] = static_cast<char>('0' + value % 10);
      value /= 10;
    }
  };
  const int hms = static_cast<int>(secs);
  put(0, y % 10000, 4);
  out.Text[4] = '-';
  put(5, m, 2);
  out.Text[7] = '-';
  put(8, d, 2);
  out.Text[10] = 'T';
  put(11, hms / 3600, 2);
  out.Text[13] = ':';
  put(14, hms / 60 % 60, 2);
  out.Text[16] = ':';
  put(17, hms % 60, 2);
  out.Text[19] = '\0';
  return out;
}
