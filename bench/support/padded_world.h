// Worlds made large by what the benchmarked work never reads: the cost of a world's size alone.
#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>
#include <utility>

namespace bench {

// `world` with an accessibility tree of about `bytes` of elements (one window of static texts).
inline nlohmann::json padded(nlohmann::json world, std::size_t bytes) {
  nlohmann::json children = nlohmann::json::array();
  std::size_t size = 0;
  for (int i = 0; size < bytes; ++i) {
    nlohmann::json e = {{"id", std::string("e").append(std::to_string(i))},
                        {"AXRole", "AXStaticText"},
                        {"AXValue", std::string(60, 'x')},
                        {"frame", {i % 1000, i / 1000, 80, 20}}};
    size += e.dump().size() + 1;
    children.push_back(std::move(e));
  }
  world["accessibility"] = nlohmann::json::array(
      {{{"pid", 500}, {"windows", nlohmann::json::array({{{"id", "w"}, {"children", children}}})}}});
  return world;
}

}  // namespace bench
