// The simulated contacts store: its permission and prompt, the contacts with their names,
// organisations, e-mail addresses and phone numbers, the name predicate, and an enumeration that
// can fail part-way. World keys: docs/world-pim.md.
#include "platform/contacts.h"
#include "platform/sim/permission.h"
#include "platform/sim/world.h"
#include "platform/text.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <array>
#include <mutex>

namespace sim::contacts {

// One contact of the world, typed once per world.
struct Record {
  // Empty when no name part gives any text, or when the world's "fullName" is present but not a
  // string.
  std::optional<std::string> fullName;  // what the formatter writes
  std::string organizationName;
  std::vector<std::string> emails;
  std::vector<std::string> phones;
  // Holds one entry per field even when the world lacks it; an empty entry yields no words, so it
  // never matches a search.
  std::vector<std::string> nameFields;                        // given, middle, family, nickname, organisation
  // Mutable because the walk sees its records as const; nameWords() fills it during a search.
  mutable std::optional<std::vector<std::string>> nameWords;  // search keys, made on first search
};

}  // namespace sim::contacts

// What an enumeration hands out: the contact and the keys that were fetched for it.
struct contacts::Contact::Impl {
  // Points into the vector kept by records(), so it is good only until that cache is rebuilt for a
  // new world.
  const sim::contacts::Record* record;
  // Indexed by the value of Key, in the same order as keyNames.
  bool fetched[4];
};

namespace sim::contacts {
namespace {

// A status is an index into this list, so the order must agree with the status constants and with
// `refused`.
constexpr const char* statusNames[] = {"notDetermined", "restricted", "denied", "authorized"};
constexpr int refused = 2;  // denied
constexpr const char* keyNames[] = {"fullName", "organizationName", "emailAddresses", "phoneNumbers"};
constexpr const char* errorDomain = "CNErrorDomain";
// CNErrorCodeAuthorizationDenied.
constexpr std::int64_t authorizationDenied = 100;

// A missing or malformed section reads as an empty object, so callers can look up members without
// checking first.
const Json& section() {
  static const Json empty = Json::object();
  const Json* s = member(world(), "contacts");
  return s && s->is_object() ? *s : empty;
}

// The permission as the world keeps it, without the check's own count or faults.
int status() { return sim::permission::status(member(section(), "authorization"), statusNames, refused); }

// Missing and non-string members both come back as empty text, so callers cannot tell them from a
// member set to "".
std::string textOf(const Json& object, const char* key) {
  const Json* v = member(object, key);
  return v && v->is_string() ? v->get<std::string>() : std::string();
}

std::vector<std::string> texts(const Json& object, const char* key) {
  std::vector<std::string> out;
  const Json* list = member(object, key);
  if (list == nullptr || !list->is_array()) return out;
  for (const Json& v : *list)
    if (v.is_string()) out.push_back(v.get<std::string>());
  return out;
}

// The display name comes from the first case that applies: a "fullName" member, the organisation's
// name for an organisation, or else the joined name parts.
Record record(const Json& c) {
  Record r;
  r.organizationName = textOf(c, "organizationName");
  r.emails = texts(c, "emails");
  r.phones = texts(c, "phones");
  const bool organization = textOf(c, "type") == "organization";
  // The member's presence decides, not its type: a null "fullName" gives a contact without a name
  // and does not fall back to the parts.
  if (const Json* f = member(c, "fullName")) {
    if (f->is_string()) r.fullName = f->get<std::string>();
  } else if (organization) {
    if (!r.organizationName.empty()) r.fullName = r.organizationName;
  } else {
    std::string name;
    for (const char* part : {"namePrefix", "givenName", "middleName", "familyName", "nameSuffix"}) {
      std::string p = textOf(c, part);
      // Skipping empty parts keeps the spacing single: given "Ada" and family "Lovelace" with no
      // middle name give "Ada Lovelace".
      if (p.empty()) continue;
      if (!name.empty()) name += ' ';
      name += p;
    }
    if (!name.empty()) r.fullName = std::move(name);
  }
  // Prefix and suffix are not searched, while the nickname and organisation are, though neither
  // appears in a name joined from parts.
  for (const char* part : {"givenName", "middleName", "familyName", "nickname", "organizationName"})
    r.nameFields.push_back(textOf(c, part));
  return r;
}

// The world's contacts, typed again whenever the world changes.
const std::vector<Record>& records() {
  static std::vector<Record> cache;
  static std::uint64_t builtFor = 0;
  // Call with the simulation's lock held, as the cache and its stamp are plain statics. References
  // into the result end at the first call after the generation changes, since clearing destroys
  // the records.
  if (builtFor == generation()) return cache;
  cache.clear();
  if (const Json* list = member(section(), "contacts"); list && list->is_array()) {
    cache.reserve(list->size());
    for (const Json& c : *list)
      if (c.is_object()) cache.push_back(record(c));
  }
  builtFor = generation();
  return cache;
}

// A name's search form: case folded, decomposed, without combining marks.
std::string searchKey(std::string_view s) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
  // Decomposing splits an accented letter into its base and a mark, which the loop below drops:
  // "É" folds to "é", becomes "e" plus U+0301, and ends as "e". If the normalizer cannot be had,
  // the text is left unfolded.
  if (U_SUCCESS(status)) u = nfd->normalize(u.foldCase(U_FOLD_CASE_DEFAULT), status);
  icu::UnicodeString bare;
  for (int32_t i = 0; i < u.length();) {
    UChar32 c = u.char32At(i);
    // The index counts UTF-16 units, so a character outside the basic plane must advance it by
    // two.
    i += U16_LENGTH(c);
    if (u_charType(c) != U_NON_SPACING_MARK) bare.append(c);
  }
  std::string out;
  bare.toUTF8String(out);
  return out;
}

// Splits at whitespace without producing empty words: "  Ann  Lee " gives "Ann" and "Lee".
std::vector<std::string> words(std::string_view s) {
  std::vector<std::string> out;
  std::string current;
  text::forEachScalar(s, [&](char32_t c) {
    if (text::isWhitespace(c)) {
      if (!current.empty()) out.push_back(std::move(current));
      // The word may just have been moved out, so clearing puts the string back into a known empty
      // state.
      current.clear();
    } else {
      text::appendUtf8(current, c);
    }
  });
  if (!current.empty()) out.push_back(std::move(current));
  return out;
}

// The keys need no invalidation of their own: a changed world brings new records, whose keys are
// unset.
const std::vector<std::string>& nameWords(const Record& r) {
  if (!r.nameWords) {
    std::vector<std::string> all;
    for (const auto& field : r.nameFields)
      for (auto& w : words(field)) all.push_back(searchKey(w));
    r.nameWords = std::move(all);
  }
  return *r.nameWords;
}

// Every word of the query begins some word of the contact's name fields.
bool matchesName(const Record& r, const std::vector<std::string>& queryWords) {
  // A blank query matches nobody; without this check the loop would have no word to fail on and
  // would accept every contact.
  if (queryWords.empty()) return false;
  const auto& own = nameWords(r);
  for (const auto& q : queryWords) {
    bool found = false;
    // A prefix is enough, so "jo" finds "john", while a name word shorter than the query word
    // compares unequal. Word order is ignored, and two query words may match the same name word.
    for (const auto& w : own)
      if (w.compare(0, q.size(), q) == 0) {
        found = true;
        break;
      }
    if (!found) return false;
  }
  return true;
}

struct EnumerateFault {
  ::contacts::Error error;
  // How many matching contacts are handed out before the failure.
  std::uint64_t after = 0;
};

std::optional<EnumerateFault> enumerateFault() {
  const Json* f = member(section(), "enumerateError");
  if (f == nullptr || !f->is_object()) return std::nullopt;
  // An empty "enumerateError" object is already a failure: code 1 in the default domain, before
  // the first contact.
  EnumerateFault out{{errorDomain, 1}, 0};
  if (const Json* d = member(*f, "domain"); d && d->is_string()) out.error.domain = d->get<std::string>();
  if (const Json* c = member(*f, "code"))
    if (auto code = json::integral(*c)) out.error.code = *code;
  if (const Json* a = member(*f, "after"))
    if (auto n = json::integral(*a); n && *n > 0) out.after = static_cast<std::uint64_t>(*n);
  return out;
}

// Gives the record only when the key was among those requested; the accessors turn null into an
// empty result.
const Record* readable(const ::contacts::Contact& contact, ::contacts::Key key) {
  const auto* impl = contact.impl();
  if (impl == nullptr) return nullptr;
  if (!impl->fetched[static_cast<int>(key)]) {
    // The real framework raises here; the simulation counts it so tests can insist on zero.
    count("contacts.unfetchedKey");
    return nullptr;
  }
  return impl->record;
}

}  // namespace
}  // namespace sim::contacts

namespace contacts {

using sim::contacts::Record;

int authorizationStatus() {
  auto guard = sim::lock();
  sim::count("contacts.authorizationStatus");
  // A failed check answers the rule's code as the status (by default denied).
  if (auto failed = sim::fault("contacts.authorizationStatus", sim::contacts::refused)) return *failed;
  return sim::contacts::status();
}

// The style is ignored, as the full name is the one key stringFromContact reads.
Key descriptorForRequiredKeysForStyle(int) { return Key::fullName; }

// Keeps the name as typed; enumerateContacts splits and folds it.
Predicate predicateForContactsMatchingName(std::string_view name) { return Predicate{std::string(name)}; }

std::optional<std::string> stringFromContact(const Contact& contact, int) {
  if (sim::fault("contacts.stringFromContact", sim::noCode)) return std::nullopt;
  const Record* r = sim::contacts::readable(contact, Key::fullName);
  return r ? r->fullName : std::nullopt;
}

const std::string& organizationName(const Contact& contact) {
  // Static, because the caller receives a reference that must outlive this call.
  static const std::string none;
  const Record* r = sim::contacts::readable(contact, Key::organizationName);
  return r ? r->organizationName : none;
}

// The span views the record's own vector and copies nothing, so it lasts no longer than the
// record.
std::span<const std::string> emailAddresses(const Contact& contact) {
  const Record* r = sim::contacts::readable(contact, Key::emailAddresses);
  return r ? std::span<const std::string>(r->emails) : std::span<const std::string>();
}

std::span<const std::string> phoneNumbers(const Contact& contact) {
  const Record* r = sim::contacts::readable(contact, Key::phoneNumbers);
  return r ? std::span<const std::string>(r->phones) : std::span<const std::string>();
}

struct Store::State {};

Store::Store() : state_(std::make_unique<State>()) { sim::count("contacts.newStore"); }
Store::~Store() = default;

void Store::requestAccess(std::function<void(bool, std::optional<Error>)> done) {
  auto guard = sim::lock();
  sim::count("contacts.requestAccess");
  if (auto failed = sim::fault("contacts.requestAccess", sim::contacts::authorizationDenied)) {
    // The system could not ask: no prompt is shown or kept, and the answer comes at once.
    const Error error{sim::contacts::errorDomain, *failed};
    sim::scheduleBackground(sim::clockNow(), [done, error] { done(false, error); });
    return;
  }
  sim::record({{"event", "contacts.requestAccess"}});
  const int now = sim::contacts::status();
  if (now != statusNotDetermined) {
    // Already decided: the system answers at once with the kept decision, still on its own thread.
    const bool granted = now == statusAuthorized;
    sim::scheduleBackground(sim::clockNow(), [done, granted] { done(granted, std::nullopt); });
    return;
  }
  const Json* promptJson = sim::member(sim::contacts::section(), "prompt");
  auto prompt = sim::permission::promptAnswer(promptJson);
  if (!prompt) return;  // the user never answers
  // Only a boolean true grants access; an answer of any other type counts as a denial.
  const bool granted = prompt->answer.is_boolean() && prompt->answer.get<bool>();
  // Read separately from the answer, so an error can accompany a grant as well as a denial.
  std::optional<Error> error;
  if (const Json* e = promptJson ? sim::member(*promptJson, "error") : nullptr; e && e->is_object()) {
    error = Error{sim::contacts::errorDomain, 1};
    if (const Json* d = sim::member(*e, "domain"); d && d->is_string()) error->domain = d->get<std::string>();
    if (const Json* c = sim::member(*e, "code"))
      if (auto code = json::integral(*c)) error->code = *code;
  }
  // Names the same section and key that status() reads the permission from.
  sim::permission::answerAfter(prompt->after, "contacts", "authorization", granted ? "authorized" : "denied",
                               [done, granted, error] { done(granted, error); });
}

std::optional<Error> Store::enumerateContacts(const FetchRequest& request,
                                              const std::function<void(const Contact&, bool& stop)>& block) {
  auto guard = sim::lock();
  sim::count("contacts.enumerate");
  // One object serves the whole walk: its record is replaced for each contact and it ends with
  // this call, so a contact must be read inside the block.
  Contact::Impl handed{nullptr, {false, false, false, false}};
  Json keys = Json::array();
  for (Key k : request.keys) {
    handed.fetched[static_cast<int>(k)] = true;
    keys.push_back(sim::contacts::keyNames[static_cast<int>(k)]);
  }
  // Member by member: an initializer list would build each member as a pair first.
  Json entry = Json::object();
  entry["event"] = "contacts.enumerate";
  entry["keys"] = std::move(keys);
  // Looking up the key creates it as null, so a request without a predicate is still recorded with
  // a null "predicate".
  Json& predicate = entry["predicate"];
  if (request.predicate) predicate["name"] = request.predicate->name;
  sim::record(std::move(entry));
  // Checked after the request is recorded and before the fault rule, so a refused request leaves
  // its entry but never consults the rule.
  if (sim::contacts::status() != statusAuthorized)
    return Error{sim::contacts::errorDomain, sim::contacts::authorizationDenied};
  if (auto code = sim::fault("contacts.enumerate", 1)) return Error{sim::contacts::errorDomain, *code};
  const auto fault = sim::contacts::enumerateFault();
  std::vector<std::string> queryWords;
  // Query words take the same search form as the names, which lets matchesName compare plain
  // bytes.
  if (request.predicate)
    for (auto& w : sim::contacts::words(request.predicate->name)) queryWords.push_back(sim::contacts::searchKey(w));
  std::uint64_t visited = 0;
  std::optional<Error> failure;
  bool stop = false;
  for (const Record& r : sim::contacts::records()) {
    if (request.predicate && !sim::contacts::matchesName(r, queryWords)) continue;
    // Tested after the predicate, so skipped contacts do not count: with `after` 2 and five
    // matches, two are handed out and the third is replaced by the error.
    if (fault && visited == fault->after) {
      failure = fault->error;
      break;
    }
    handed.record = &r;
    ++visited;
    block(Contact(&handed), stop);
    if (stop) break;
  }
  // With `after` 5 and three matches the loop never reaches the fault, yet the call still fails. A
  // block that stops the walk itself gets no error.
  if (!stop && !failure && fault) failure = fault->error;  // failed before the walk could finish
  sim::count("contacts.visited", visited);
  return failure;
}

}  // namespace contacts
