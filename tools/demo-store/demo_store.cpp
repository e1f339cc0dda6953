// Makes Messages stores from their JSON descriptions (docs/world-pim.md):
//   pim-demo-store <world.json> [<description.json>]
//     creates <folder of the world>/home/Library/Messages/chat.db from the description (by default
//     the demo's, demo/messages.json) and names that home in the world file, so pim-helper runs
//     against the world read it;
//   pim-demo-store --store <description.json> <chat.db>
//     writes the described store at <chat.db>.
#include "tools/messages-store/description.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>

namespace {

namespace fs = std::filesystem;

pimtest::Description readDescription(const fs::path& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  auto j = nlohmann::json::parse(in, nullptr, false);
  if (j.is_discarded()) throw std::runtime_error(path.string() + " is not JSON");
  return pimtest::parseDescription(j);
}

// Makes the store and names its home in the world file; throws when either cannot be written.
void makeDemo(const fs::path& worldArgument, const fs::path& descriptionPath) {
  const fs::path worldPath = fs::absolute(worldArgument);
  const fs::path home = worldPath.parent_path() / "home";
  const fs::path folder = home / "Library" / "Messages";
  fs::create_directories(folder);
  pimtest::writeStore(readDescription(descriptionPath), (folder / "chat.db").string());

  nlohmann::json world = nlohmann::json::object();
  if (std::ifstream in(worldPath); in) world = nlohmann::json::parse(in, nullptr, false);
  if (!world.is_object()) world = nlohmann::json::object();
  world["home"] = home.string();
  std::ofstream out(worldPath);
  out << world.dump(2) << "\n";
  if (!out.flush()) throw std::runtime_error("cannot write " + worldPath.string());
}

}  // namespace

int main(int argc, char** argv) {
  const std::string first = argc > 1 ? argv[1] : "";
  const bool store = first == "--store";
  if (store ? argc != 4 : argc != 2 && argc != 3) {
    std::cerr << "usage: pim-demo-store <world.json> [<description.json>]\n"
                 "       pim-demo-store --store <description.json> <chat.db>\n";
    return 2;
  }
  // Every failure, of the description, the folders, the store or the world file, is reported and
  // ends with 1.
  try {
    if (store)
      pimtest::writeStore(readDescription(argv[2]), argv[3]);
    else
      makeDemo(argv[1], argc == 3 ? fs::path(argv[2]) : fs::path(SOURCE_ROOT "/demo/messages.json"));
  } catch (const std::exception& e) {
    std::cerr << "pim-demo-store: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
