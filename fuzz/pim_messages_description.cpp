// JSON descriptions of a Messages store as a test author might write them: reading one never
// crashes, refuses what it cannot take with a DescriptionError, fills a store with every one it
// takes, and a sent message added to a description it took leaves one it still takes. The text is
// read by json::parse rather than by nlohmann/json's reader alone, which costs most of a run here:
// both read the same values (platform_json checks they agree), and json::parse refuses besides only
// a text nested deeper than json::maxDepth, which no description is, or one that begins with a byte
// order mark, whose value the text without the mark gives. The readers themselves are fuzzed on
// any bytes by platform_json and platform_json_plain_reader.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/json.h"
#include "tools/messages-store/description.h"
#include "tools/messages-store/store.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto parsed = json::parse(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!parsed) return 0;
  Json& j = *parsed;
  pimtest::Description d;
  try {
    d = pimtest::parseDescription(j);
  } catch (const pimtest::DescriptionError&) {
    return 0;
  }
  // The store is filled in memory: the same rows, through the same statements, as a store written
  // to a file, without the file's creation, writes and removal, which were a fifth of a run.
  {
    pimtest::Store store(":memory:");
    pimtest::fillStore(d, store);
  }
  pimtest::addSentMessage(j, "iMessage;-;+15550101", "+15550101", "sent", 1'773'048'600);
  try {
    (void)pimtest::parseDescription(j);
  } catch (const pimtest::DescriptionError&) {
    std::abort();  // Messages' own addition made the description unusable
  }
  return 0;
}
