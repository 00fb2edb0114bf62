/*
 * Bytes as a terminal would send them go in through Feed with a time in milliseconds, and Next
 * hands back one key a call, an empty value once none is ready at that time. The table tests make
 * a fresh decoder for each row, run its timed pieces through Decode and compare the keys as text
 * made by Show. Time is just a number passed in, so time-outs are tested without waiting. Two
 * tests call Feed and Next themselves, to look at Ready and TimeoutMs between single reads.
 */
#include "platform/host/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantrel {
namespace {

using namespace std::string_literals;

// Built from a count and a character, so the value has length one for any byte, control codes and
// bytes above 127 included.
KeyValue Ch(char c) { return KeyValue(1, c); }
KeyValue Ext(uint8_t code) { return ExtendedKey(code); }

struct Piece {
  // A std::string can carry a NUL, but a row has to write "\0"s for it: a plain literal would end
  // at the NUL and feed nothing.
  std::string bytes;
  // Time on the decoder's clock, not a gap since the piece before. Pieces are listed in rising or
  // equal time.
  int64_t atMs = 0;
};

struct Case {
  std::string what;
  std::vector<Piece> pieces;
  // On the same clock as Piece::atMs, not a delay added to it: the row with a piece at 50 also
  // reads at 50.
  int64_t readAtMs;  // after the last piece; 100 waits out any time-out
  std::vector<KeyValue> keys;
};

// Bytes are shown as numbers, so control codes stay readable in a failure, and the brackets keep
// key borders apart: one key "ab" gives [97 98 ], two keys give [97 ][98 ].
std::string Show(const std::vector<KeyValue>& keys) {
  std::string out;
  for (const KeyValue& key : keys) {
    out += '[';
    // Taking the byte as unsigned char prints 130 as 130; a signed char would make it negative.
    for (unsigned char c : key) out += std::to_string(c) + ' ';
    out += ']';
  }
  return out;
}

// Keys read after each piece as it comes, then at readAtMs.
std::vector<KeyValue> Decode(KeyDecoder& decoder, const Case& c) {
  std::vector<KeyValue> keys;
  const auto drain = [&](int64_t nowMs) {
    // An empty value ends the loop, so a decoder must not return one while further keys are ready.
    for (KeyValue key = decoder.Next(nowMs); !key.empty();
         key = decoder.Next(nowMs)) {
      keys.push_back(key);
    }
  };
  for (const Piece& piece : c.pieces) {
    // There is no drain at the new time before the Feed, so the decoder has to notice a pause by
    // itself. With Esc at 0 and x at 40, the bytes of both are inside before Next is asked at 40,
    // yet they must come out as two keys and not as Alt-X.
    decoder.Feed(piece.bytes, piece.atMs);
    drain(piece.atMs);
  }
  // This read can come later than the last piece and so run out a time-out: a lone Esc yields
  // nothing read at 10 but the Esc key read at 100.
  drain(c.readAtMs);
  return keys;
}

TEST(KeyDecoder, DecodesTheTable) {
  // Literals are split where a hex digit follows an escape: "\x1ba" would be read as one escape
  // with three digits. The length limit is probed from both sides: Esc [ 1 ; with 58 zeros and 5A
  // is 64 bytes and still a key, while 66 bytes without an end are dropped.
  const Case cases[] = {
      // Plain and control keys.
      {"letter", {{"a"}}, 0, {Ch('a')}},
      {"CR is Enter", {{"\r"}}, 0, {Ch(keyEnter)}},
      {"LF is Enter", {{"\n"}}, 0, {Ch(keyEnter)}},
      {"CR LF of newline mode is one Enter",
       {{"a\r\nb"}},
       0,
       {Ch('a'), Ch(keyEnter), Ch('b')}},
      {"CR LF split over two reads is one Enter",
       {{"\r"}, {"\n"}},
       0,
       {Ch(keyEnter)}},
      {"LF LF is two Enters", {{"\n\n"}}, 0, {Ch(keyEnter), Ch(keyEnter)}},
      {"DEL is Backspace", {{"\x7f"}}, 0, {Ch(keyBackspace)}},
      {"BS is Backspace", {{"\b"}}, 0, {Ch(keyBackspace)}},
      {"Tab", {{"\t"}}, 0, {Ch(keyTab)}},
      {"Ctrl-A, Ctrl-S, Ctrl-T, Ctrl-Z",
       {{"\x01\x13\x14\x1a"}},
       0,
       {Ch(1), Ch(19), Ch(20), Ch(26)}},
      {"NUL is Ctrl-@, not half a key", {{"\0"s}}, 0, {Ext(scan::ctrlAt)}},
      {"several keys in one read",
       {{"ab\x1b[Bc"}},
       0,
       {Ch('a'), Ch('b'), Ext(scan::down), Ch('c')}},
      // Cursor and editing keys in their CSI and SS3 forms.
      {"arrows CSI",
       {{"\x1b[A\x1b[B\x1b[C\x1b[D"}},
       0,
       {Ext(scan::up), Ext(scan::down), Ext(scan::right), Ext(scan::left)}},
      {"arrows SS3",
       {{"\x1bOA\x1bOB\x1bOC\x1bOD"}},
       0,
       {Ext(scan::up), Ext(scan::down), Ext(scan::right), Ext(scan::left)}},
      // Home and End: xterm (CSI, SS3), tmux, screen, PuTTY and the Linux
      // console (1 ~, 4 ~), rxvt (7 ~, 8 ~).
      {"Home forms",
       {{"\x1b[H\x1bOH\x1b[1~\x1b[7~"}},
       0,
       {Ext(scan::home), Ext(scan::home), Ext(scan::home), Ext(scan::home)}},
      {"End forms",
       {{"\x1b[F\x1bOF\x1b[4~\x1b[8~"}},
       0,
       {Ext(scan::end), Ext(scan::end), Ext(scan::end), Ext(scan::end)}},
      {"Insert Delete PageUp PageDown",
       {{"\x1b[2~\x1b[3~\x1b[5~\x1b[6~"}},
       0,
       {Ext(scan::insert), Ext(scan::del), Ext(scan::pageUp),
        Ext(scan::pageDown)}},
      // Function keys.
      {"F1-F4 SS3",
       {{"\x1bOP\x1bOQ\x1bOR\x1bOS"}},
       0,
       {Ext(scan::f1), Ext(scan::f2), Ext(scan::f3), Ext(scan::f4)}},
      {"F1-F4 rxvt and PuTTY",
       {{"\x1b[11~\x1b[12~\x1b[13~\x1b[14~"}},
       0,
       {Ext(scan::f1), Ext(scan::f2), Ext(scan::f3), Ext(scan::f4)}},
      {"F1-F5 Linux console",
       {{"\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E"}},
       0,
       {Ext(scan::f1), Ext(scan::f2), Ext(scan::f3), Ext(scan::f4),
        Ext(scan::f5)}},
      {"F5-F12",
       {{"\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~\x1b[23~\x1b[24~"}},
       0,
       {Ext(scan::f5), Ext(scan::f6), Ext(scan::f7), Ext(scan::f8),
        Ext(scan::f9), Ext(scan::f10), Ext(scan::f11), Ext(scan::f12)}},
      // Modifier forms are the plain key.
      {"Ctrl-Up", {{"\x1b[1;5A"}}, 0, {Ext(scan::up)}},
      {"Shift-Delete xterm", {{"\x1b[3;2~"}}, 0, {Ext(scan::del)}},
      {"Shift-F1 xterm", {{"\x1b[1;2P"}}, 0, {Ext(scan::f1)}},
      {"Shift-Delete rxvt", {{"\x1b[3$"}}, 0, {Ext(scan::del)}},
      {"Ctrl-Insert rxvt", {{"\x1b[2^"}}, 0, {Ext(scan::insert)}},
      {"Ctrl-Right SS3", {{"\x1bO5C"}}, 0, {Ext(scan::right)}},
      {"F5 and F12 with modifiers xterm",
       {{"\x1b[15;5~\x1b[24;2~"}},
       0,
       {Ext(scan::f5), Ext(scan::f12)}},
      {"Ctrl-Home Ctrl-End xterm",
       {{"\x1b[1;5H\x1b[1;5F"}},
       0,
       {Ext(scan::home), Ext(scan::end)}},
      {"Shift-arrows rxvt",
       {{"\x1b[a\x1b[b\x1b[c\x1b[d"}},
       0,
       {Ext(scan::up), Ext(scan::down), Ext(scan::right), Ext(scan::left)}},
      {"Ctrl-arrows rxvt",
       {{"\x1bOa\x1bOb\x1bOc\x1bOd"}},
       0,
       {Ext(scan::up), Ext(scan::down), Ext(scan::right), Ext(scan::left)}},
      {"Shift-Home Ctrl-End rxvt",
       {{"\x1b[7$\x1b[8^"}},
       0,
       {Ext(scan::home), Ext(scan::end)}},
      {"Ctrl-F1 rxvt", {{"\x1b[11^"}}, 0, {Ext(scan::f1)}},
      // Alt with a key: Esc prefix, either case, PC keyboard row order.
      {"Alt letters",
       {{"\x1b"
         "a\x1b"
         "B\x1bq\x1bm\x1bL"}},
       0,
       {Ext(30), Ext(48), Ext(16), Ext(50), Ext(38)}},
      {"Alt digits",
       {{"\x1b"
         "1\x1b"
         "0"}},
       0,
       {Ext(120), Ext(129)}},
      {"Alt-O after the time-out", {{"\x1bO"}}, 100, {Ext(24)}},
      // Esc and time-outs.
      {"lone Esc after the time-out", {{"\x1b"}}, 100, {Ch(keyEsc)}},
      {"lone Esc not before the time-out", {{"\x1b"}}, 10, {}},
      {"Esc, then a letter after the time-out",
       {{"\x1b", 0}, {"x", 40}},
       40,
       {Ch(keyEsc), Ch('x')}},
      {"Esc Esc", {{"\x1b\x1b"}}, 100, {Ch(keyEsc), Ch(keyEsc)}},
      {"Esc before a sequence",
       {{"\x1b\x1b[A"}},
       0,
       {Ch(keyEsc), Ext(scan::up)}},
      {"Esc before Enter", {{"\x1b\r"}}, 0, {Ch(keyEsc), Ch(keyEnter)}},
      // Sequences split over reads.
      {"split within the time-out",
       {{"\x1b", 0}, {"[A", 10}},
       10,
       {Ext(scan::up)}},
      {"split in three",
       {{"\x1b[", 0}, {"1", 5}, {"5~", 10}},
       10,
       {Ext(scan::f5)}},
      {"split UTF-8", {{"\xc3", 0}, {"\xa9", 5}}, 5, {Ch(char(130))}},
      // Unknown or broken sequences are swallowed whole.
      {"unknown tilde key", {{"\x1b[99~x"}}, 0, {Ch('x')}},
      {"terminal report", {{"\x1b[?1;2cx"}}, 0, {Ch('x')}},
      {"keypad centre", {{"\x1b[E\x1bOE"}}, 0, {}},
      {"paste bracket", {{"\x1b[200~ab\x1b[201~"}}, 0, {Ch('a'), Ch('b')}},
      {"unfinished sequence times out", {{"\x1b[1;5"}}, 100, {}},
      {"Esc [ times out", {{"\x1b["}}, 100, {}},
      {"sequence broken by Enter", {{"\x1b[1\r"}}, 0, {Ch(keyEnter)}},
      {"Alt with punctuation", {{"\x1b;x"}}, 0, {Ch('x')}},
      // Longer than any key: dropped to its end, even where its end would
      // name one.
      {"too long to be a key",
       {{"\x1b[" + std::string(100, '1') + "Ax"}},
       0,
       {Ch('x')}},
      {"too long, over several reads",
       {{"\x1b[1;" + std::string(70, '2'), 0},
        {std::string(600, '3'), 10},
        {"~\x1b[B", 20}},
       20,
       {Ext(scan::down)}},
      {"too long, broken off by Enter",
       {{"\x1bO" + std::string(64, '9') + "\ra"}},
       0,
       {Ch(keyEnter), Ch('a')}},
      {"too long, then a pause: what follows is typed",
       {{"\x1b[" + std::string(64, '1'), 0}, {"12", 50}},
       50,
       {Ch('1'), Ch('2')}},
      {"just short enough",
       {{"\x1b[1;" + std::string(58, '0') + "5A"}},
       0,
       {Ext(scan::up)}},
      // UTF-8 characters become their code page byte, or nothing.
      {"e acute", {{"\xc3\xa9"}}, 0, {Ch(char(130))}},
      {"light shade", {{"\xe2\x96\x91"}}, 0, {Ch(char(176))}},
      {"no-break space", {{"\xc2\xa0"}}, 0, {Ch(char(255))}},
      {"euro has no code",
       {{"\xe2\x82\xac"
         "a"}},
       0,
       {Ch('a')}},
      {"arrow glyph types no Esc", {{"\xe2\x86\x90"}}, 0, {}},
      {"stray bytes",
       {{"\xff\x80"
         "a"}},
       0,
       {Ch('a')}},
      {"overlong",
       {{"\xe0\x82\xa2"
         "a"}},
       0,
       {Ch('a')}},
      {"surrogate",
       {{"\xed\xa0\x80"
         "a"}},
       0,
       {Ch('a')}},
      {"broken character", {{"\xc3x"}}, 0, {Ch('x')}},
      {"unfinished character times out", {{"\xe2\x96"}}, 100, {}},
      {"Esc before a character",
       {{"\x1b\xc3\xa9"}},
       0,
       {Ch(keyEsc), Ch(char(130))}},
  };
  for (const Case& c : cases) {
    // Some rows leave bytes pending on purpose, such as the Esc read too early, so a shared
    // decoder would carry them into the next row.
    KeyDecoder decoder;
    // EXPECT and not ASSERT, so one failing row does not hide the rows after it.
    EXPECT_EQ(Show(Decode(decoder, c)), Show(c.keys)) << c.what;
  }
}

// An escape sequence that never ends costs no memory and time only in
// proportion to its length: megabytes of it leave the keyboard working.
TEST(KeyDecoder, AFloodOfAnUnendingSequenceIsDroppedAsItComes) {
  KeyDecoder decoder;
  // Digits may follow this opening without ending the sequence, so the loop below feeds one single
  // sequence.
  decoder.Feed("\x1b[", 0);
  const std::string digits(512, '7');
  for (int read = 0; read < 8192; ++read) {  // 4 MiB, as a terminal reads it
    // The clock stands still at 1 for the whole flood, so no time-out can end the sequence; the
    // decoder has to drop it by its length.
    decoder.Feed(digits, 1);
    // ASSERT stops at the first wrong read instead of reporting thousands.
    ASSERT_FALSE(decoder.Ready(1)) << "read " << read;
  }
  EXPECT_EQ(decoder.TimeoutMs(1), -1);  // nothing held back
  // The A ends the flood and is swallowed with it, although Esc [ with A would be the up arrow.
  // Down and q after it must decode as usual.
  decoder.Feed("A\x1b[Bq", 2);
  EXPECT_EQ(decoder.Next(2), Ext(scan::down));
  EXPECT_EQ(decoder.Next(2), Ch('q'));
  EXPECT_EQ(decoder.Next(2), KeyValue{});
}

// Added sequences work beside the built-in ones and win where both know the same bytes. A string
// without a leading Esc must not be taken, or typing q would give End; the last key of the
// expected list checks that.
TEST(KeyDecoder, TakesTheTerminalsOwnStrings) {
  KeyDecoder decoder;
  decoder.AddSequence("\x1b[25~", Ext(scan::f1));
  decoder.AddSequence("\x1bOw", Ext(scan::home));  // overrides keypad 7
  decoder.AddSequence("q", Ext(scan::end));        // not a sequence: ignored
  const Case c{
      "", {{"\x1b[25~\x1bOwq"}}, 0, {Ext(scan::f1), Ext(scan::home), Ch('q')}};
  EXPECT_EQ(Show(Decode(decoder, c)), Show(c.keys));
}

// One character can become several keys, and Next still gives them one letter a call: the two
// bytes of u umlaut come out as u, then e. A capital umlaut is spelled with a small second letter,
// A then e.
TEST(KeyDecoder, PlainLettersSpellAccentedLettersAsTheyAreTyped) {
  const Case cases[] = {
      {"an umlaut, as two letters",
       {{"M\xC3\xBCller"}},
       0,
       {Ch('M'), Ch('u'), Ch('e'), Ch('l'), Ch('l'), Ch('e'), Ch('r')}},
      {"split between reads",
       {{"Zo\xC3", 0}, {"\xAB", 5}},
       5,
       {Ch('Z'), Ch('o'), Ch('e')}},
      {"capitals and sharp s",
       {{"\xC3\x84\xC3\x9F\xC5\x81"}},
       0,
       {Ch('A'), Ch('e'), Ch('s'), Ch('s'), Ch('L')}},
      // A sign without a spelling stays what it is without the option.
      {"a pound sign", {{"\xC2\xA3"}}, 0, {Ch('\x9C')}},
  };
  for (const Case& c : cases) {
    KeyDecoder decoder;
    // Has to be switched on for each decoder, since one starts with the spelling off, as the last
    // check here shows.
    decoder.SpellPlainLetters(true);
    EXPECT_EQ(Show(Decode(decoder, c)), Show(c.keys)) << c.what;
  }
  // Without it, the code page's own character, which the fields ignore.
  KeyDecoder plain;
  // The same two bytes as in the first row now give one key, the single byte 0x81.
  const Case off{"", {{"\xC3\xBC"}}, 0, {Ch('\x81')}};
  EXPECT_EQ(Show(Decode(plain, off)), Show(off.keys));
}

TEST(KeyDecoder, TimeoutCountsFromTheLastByte) {
  KeyDecoder decoder;
  // -1 says that nothing is pending, so a caller may wait for input without a limit.
  EXPECT_EQ(decoder.TimeoutMs(0), -1);
  decoder.Feed("\x1b", 100);
  EXPECT_EQ(decoder.TimeoutMs(100), KeyDecoder::escapeTimeoutMs);
  EXPECT_EQ(decoder.TimeoutMs(110), KeyDecoder::escapeTimeoutMs - 10);
  // The second byte starts the count anew: at 130 ten milliseconds are used up, not the thirty
  // since the Esc.
  decoder.Feed("[", 120);
  EXPECT_EQ(decoder.TimeoutMs(130), KeyDecoder::escapeTimeoutMs - 10);
  // Long past the end the answer stops at 0 and does not go negative.
  EXPECT_EQ(decoder.TimeoutMs(500), 0);
  // The unfinished Esc [ gives no key, and this call also discards it, which is why TimeoutMs then
  // returns to -1.
  EXPECT_EQ(decoder.Next(500), KeyValue{});
  EXPECT_EQ(decoder.TimeoutMs(500), -1);
  decoder.Feed("z", 600);
  // So 0 has two causes, a time-out that has run out and a key that is ready; in both the caller
  // should call Next without waiting.
  EXPECT_EQ(decoder.TimeoutMs(600), 0);  // a key is ready
  EXPECT_EQ(decoder.Next(600), Ch('z'));
}

}  // namespace
}  // namespace vantrel
