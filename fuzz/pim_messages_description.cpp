// JSON descriptions of a Messages store as a test author might write them: reading one never
// crashes, refuses what it cannot take with a DescriptionError, writes the store of every one it
// takes, and a sent message added to a description it took leaves one it still takes. The text is
// read by json::parse rather than by nlohmann/json's reader alone, which costs most of a run here:
// both read the same values (platform_json checks they agree), and json::parse refuses besides only
// a text nested deeper than json::maxDepth, which no description is, or one that begins with a byte
// order mark, whose value the text without the mark gives. The readers themselves are fuzzed on
// any bytes by platform_json and platform_json_plain_reader.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/json.h"
#include "tools/messages-store/description.h"

namespace {

// Where the stores go: memory when the system offers a folder in it, since SQLite syncs each store
// it writes, and on a disk that sync costs more than the rest of the run.
constexpr const char* memoryFolder = "/dev/shm";

// One folder per run for the stores it writes, removed when the run ends.
std::string storeFolder() {
  static const std::string folder = [] {
    std::error_code ec;
    const std::filesystem::path base =
        std::filesystem::is_directory(memoryFolder, ec) ? memoryFolder : std::filesystem::temp_directory_path();
    std::string templ = (base / "described-store-XXXXXX").string();
    if (::mkdtemp(templ.data()) == nullptr) std::abort();
    return templ;
  }();
  return folder;
}

std::string storePath() {
  static const std::string path = [] {
    // The folder's name is made before the handler that removes it is registered, so it outlives
    // the handler.
    std::string made = storeFolder() + "/chat.db";
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(storeFolder(), ec);
    });
    return made;
  }();
  return path;
}

}  // namespace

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
  pimtest::writeStore(d, storePath());
  pimtest::addSentMessage(j, "iMessage;-;+15550101", "+15550101", "sent", 1'773'048'600);
  try {
    (void)pimtest::parseDescription(j);
  } catch (const pimtest::DescriptionError&) {
    std::abort();  // Messages' own addition made the description unusable
  }
  return 0;
}
