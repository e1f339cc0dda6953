#include "platform/sim/speech_world.h"

#include "platform/sim/world.h"

#include <cmath>

namespace sim::voice {

std::optional<speech::Error> error(const Json* value) {
  if (value == nullptr) return std::nullopt;
  if (value->is_boolean()) {
    if (!value->get<bool>()) return std::nullopt;
    return speech::Error{"SimulatedErrorDomain", 1};
  }
  if (!value->is_object()) return std::nullopt;
  speech::Error e{"SimulatedErrorDomain", 1};
  if (const Json* d = member(*value, "domain"); d && d->is_string()) e.domain = d->get<std::string>();
  if (const Json* c = member(*value, "code"))
    if (auto code = json::integral(*c)) e.code = *code;
  return e;
}

namespace {

bool flag(const Json& object, const char* key, bool fallback) {
  const Json* v = member(object, key);
  return v && v->is_boolean() ? v->get<bool>() : fallback;
}

speech::Result result(const Json& r) {
  speech::Result out;
  if (const Json* t = member(r, "text"); t && t->is_string()) out.formattedString = t->get<std::string>();
  if (const Json* segs = member(r, "segments"); segs && segs->is_array()) {
    for (const Json& s : *segs) {
      if (!s.is_object()) continue;
      out.segments.push_back({seconds(member(s, "timestamp"), 0), seconds(member(s, "duration"), 0)});
    }
  }
  out.hasMetadata = flag(r, "metadata", false);
  out.isFinal = flag(r, "final", false);
  return out;
}

}  // namespace

std::optional<Delivery> delivery(const Json& entry) {
  if (!entry.is_object()) return std::nullopt;
  Delivery d;
  d.at = seconds(member(entry, "at"), 0);
  if (const Json* r = member(entry, "result"); r && r->is_object()) d.result = result(*r);
  d.error = error(member(entry, "error"));
  return d;
}

std::vector<Delivery> deliveries(const Json* list) {
  std::vector<Delivery> out;
  if (list == nullptr || !list->is_array()) return out;
  for (const Json& entry : *list)
    if (auto d = delivery(entry)) out.push_back(std::move(*d));
  return out;
}

std::vector<RecognizerLocale> recognizerLocales(const Json& speechSection) {
  std::vector<RecognizerLocale> out;
  const Json* list = member(speechSection, "locales");
  if (list == nullptr || !list->is_array()) return out;
  for (const Json& entry : *list) {
    if (entry.is_string()) {
      out.push_back({entry.get<std::string>()});
      continue;
    }
    const Json* id = member(entry, "identifier");
    if (id == nullptr || !id->is_string()) continue;
    out.push_back({id->get<std::string>(), flag(entry, "available", true), flag(entry, "onDevice", false),
                   flag(entry, "initFails", false)});
  }
  return out;
}

const Json& section(const char* key) {
  static const Json empty = Json::object();
  const Json* s = member(world(), key);
  return s && s->is_object() ? *s : empty;
}

}  // namespace sim::voice
