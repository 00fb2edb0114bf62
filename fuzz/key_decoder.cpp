// Terminal bytes through the key decoder, in chunks and at times taken from
// the input. Every key must be a one-byte character or 0 and a scan code;
// chunking alone must not change what is decoded; after a long quiet spell
// nothing may stay pending.
#include "platform/host/key_decoder.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

using vantrel::KeyDecoder;
using vantrel::KeyValue;

void Check(bool ok) {
  if (!ok) std::abort();
}

void CheckKey(const KeyValue& key) {
  Check(key.size() == 1 || (key.size() == 2 && key[0] == '\0'));
}

// A quiet spell well past the time-out: everything settles and drains.
void DrainAll(KeyDecoder& decoder, int64_t& nowMs,
              std::vector<KeyValue>& keys) {
  nowMs += 10 * KeyDecoder::escapeTimeoutMs;
  for (KeyValue key = decoder.Next(nowMs); !key.empty();
       key = decoder.Next(nowMs)) {
    CheckKey(key);
    keys.push_back(key);
  }
  Check(!decoder.Ready(nowMs));
  Check(decoder.TimeoutMs(nowMs) == -1);
}

// One control byte ahead of each chunk: its length (1 to 8), the time since
// the chunk before (0 to 31 ms, so both sides of the time-out are reached)
// and whether to drain keys before feeding.
struct Chunk {
  std::string_view bytes;
  int gapMs;
  bool drainFirst;
};

std::vector<Chunk> SplitInput(std::string_view input) {
  std::vector<Chunk> chunks;
  while (!input.empty()) {
    const auto control = static_cast<unsigned char>(input[0]);
    input.remove_prefix(1);
    const size_t length = std::min<size_t>(1 + (control & 7), input.size());
    chunks.push_back(
        {input.substr(0, length), control >> 3 & 31, (control & 0x80) != 0});
    input.remove_prefix(length);
  }
  return chunks;
}

// Feeds the chunks, honouring their gaps or (sameTime) all at one moment.
std::vector<KeyValue> Decode(const std::vector<Chunk>& chunks, bool sameTime) {
  // Copied from one made once: building the tables costs more than a run.
  static const KeyDecoder fresh;
  KeyDecoder decoder = fresh;
  std::vector<KeyValue> keys;
  int64_t nowMs = 1000;
  for (const Chunk& chunk : chunks) {
    if (!sameTime) nowMs += chunk.gapMs;
    const int timeoutMs = decoder.TimeoutMs(nowMs);
    Check(timeoutMs >= -1 && timeoutMs <= KeyDecoder::escapeTimeoutMs);
    if (chunk.drainFirst) {
      while (decoder.Ready(nowMs)) {
        Check(decoder.TimeoutMs(nowMs) == 0);
        const KeyValue key = decoder.Next(nowMs);
        CheckKey(key);
        keys.push_back(key);
      }
    }
    decoder.Feed(chunk.bytes, nowMs);
  }
  DrainAll(decoder, nowMs, keys);
  return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::vector<Chunk> chunks = SplitInput(input);

  // Gaps taken from the input: only the key invariants can be checked.
  Decode(chunks, false);

  // No time passing: the chunking must not matter.
  std::string whole;
  for (const Chunk& chunk : chunks) whole += chunk.bytes;
  const std::vector<KeyValue> chunked = Decode(chunks, true);
  const std::vector<KeyValue> atOnce =
      Decode(std::vector<Chunk>{{whole, 0, false}}, true);
  Check(chunked == atOnce);
  return 0;
}
