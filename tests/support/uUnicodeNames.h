#pragma once
// Names in many alphabets with the upper case that Oracle's upper() gives
// them (one character for one, the same in every locale), shared by the
// tests of the case mapping, of the embedded backend's upper() and of the
// server's filters.

#include <array>
#include <string_view>

struct TUnicodeName {
  std::string_view Title;
  std::string_view Text;
  std::string_view Upper;
  // Well-formed UTF-8 that any database can store (the others only test
  // that broken bytes pass through).
  bool Storable = true;
};

inline constexpr std::array kUnicodeNames = {
    TUnicodeName{"Spanish acute accent", "josé", "JOSÉ"},
    TUnicodeName{"Swedish ring, already upper case", "ÅSA", "ÅSA"},
    TUnicodeName{"Swedish ring", "åsa", "ÅSA"},
    TUnicodeName{"German umlaut inside ASCII", "müller", "MÜLLER"},
    TUnicodeName{"German sharp s has no single upper case", "straße", "STRAßE"},
    TUnicodeName{"Greek with tonos", "σοφία", "ΣΟΦΊΑ"},
    TUnicodeName{"Greek final sigma", "οδυσσέας", "ΟΔΥΣΣΈΑΣ"},
    TUnicodeName{"Cyrillic", "иван", "ИВАН"},
    TUnicodeName{"Turkish dotless i, and i without the Turkish rule", "ılgın", "ILGIN"},
    TUnicodeName{"Turkish dotted capital I stays", "İzmir", "İZMIR"},
    TUnicodeName{"long s becomes ASCII", "ſam", "SAM"},
    TUnicodeName{"two bytes become three", "ɐbc", "ⱯBC"},
    TUnicodeName{"four-byte letter (Deseret)", "𐐨a", "𐐀A"},
    TUnicodeName{"four-byte emoji untouched", "ana😀", "ANA😀"},
    TUnicodeName{"ligature without a single upper case", "ﬁne", "ﬁNE"},
    TUnicodeName{"Japanese has no case", "さくら", "さくら"},
    TUnicodeName{"invalid byte left alone",
                 "ab\xff"
                 "cd",
                 "AB\xff"
                 "CD",
                 false},
    TUnicodeName{"truncated sequence at the end", "jos\xc3", "JOS\xc3", false},
    TUnicodeName{"truncated sequence before ASCII", "\xc3x\xa9y", "\xc3X\xa9Y", false},
    TUnicodeName{"overlong encoding left alone", "a\xc0\xafz", "A\xc0\xafZ", false},
    TUnicodeName{"encoded surrogate left alone", "a\xed\xa0\x80z", "A\xed\xa0\x80Z", false},
};
