// "contacts search" argument objects as the host app might write them, against a store of contacts
// in several scripts: always one answer; records within the limit, each text within 512 UTF-16
// units and at most 20 addresses and numbers.
#include "fuzz/end_run.h"
#include "pim/frame.h"
#include "platform/sim/world.h"
#include "platform/text.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

Json contactsWorld() {
  Json many = Json::array();
  for (int i = 0; i < 25; ++i) many.push_back("person" + std::to_string(i) + "@EXAMPLE.com");
  return {{"contacts",
           {{"authorization", "authorized"},
            {"contacts",
             {{{"givenName", "Anna"}, {"familyName", "Berg"}, {"emails", many}, {"phones", {"+1 (555) 010-9999"}}},
              {{"givenName", "José"}, {"familyName", "Álvarez"}, {"emails", {"jose@café.es", "JOSE@CAFE\u0301.ES"}}},
              {{"givenName", "محمد"},
               {"phones", {"\u0665\u0665\u0665 \u0661\u0662\u0663\u0664", "\uFF10\uFF18\uFF10\uFF10"}}},
              {{"type", "organization"}, {"organizationName", std::string(700, 'o') + "\xF0\x9F\x98\x80"}},
              {{"fullName", nullptr}, {"nickname", "Bob"}, {"emails", {"\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD@x.org"}}}}}}}};
}

bool clippedText(const Json& v) { return v.is_string() && text::utf16Length(v.get_ref<const std::string&>()) <= 512; }

bool clippedList(const Json& v) {
  if (!v.is_array() || v.size() > 20) return false;
  for (const Json& item : v)
    if (!clippedText(item)) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  sim::reset(contactsWorld());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // What a search records would otherwise pile up in the world over millions of runs; cleared at
  // the end of the run, it is freed within it. The store itself is kept.
  const fuzz::RunTracesCleared cleared;
  const std::string input(reinterpret_cast<const char*>(data), size);
  static const std::vector<std::string_view> search{"contacts", "search"};
  const Json answer = pim::run(search, [&] { return std::optional<std::string>(input); });
  if (!answer.is_object() || answer.size() != 1) std::abort();
  if (auto error = answer.find("error"); error != answer.end()) {
    if (*error != "failed") std::abort();
    return 0;
  }
  const Json& records = answer.at("ok");
  auto arguments = json::parse(input);
  if (!records.is_array() || !arguments) std::abort();
  const auto limit = json::integral(arguments->at("limit"));
  if (!limit || records.size() > static_cast<std::uint64_t>(*limit)) std::abort();
  for (const Json& r : records) {
    if (!clippedText(r.at("name")) || !clippedList(r.at("emails")) || !clippedList(r.at("phones"))) std::abort();
    if (r.contains("organization") && !clippedText(r["organization"])) std::abort();
  }
  return 0;
}
