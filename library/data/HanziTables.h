#pragma once

// The tables library/data/hanzi_tables.py writes from Debian's Unihan files: read
// through Hanzi.h, not directly.
namespace HanziTables {
extern const char *const syllables[]; // toneless, ü as v, sorted
extern const int syllableCount;
// Sorted by character: its fold and its set of readings.
extern const char32_t characters[];
extern const char32_t folds[];
extern const unsigned short readingSets[];
extern const int characterCount;
// Set i's syllables are setSyllables[setStarts[i]] up to setSyllables[setStarts[i + 1]];
// set 0 is empty.
extern const unsigned int setStarts[];
extern const unsigned short setSyllables[];
extern const unsigned int setInitials[]; // bit n: a syllable starts with 'a' + n
extern const int setCount;
} // namespace HanziTables
