// The contacts application's commands: "access" and "search".
#include "pim/contacts.h"

#include "pim/apps.h"
#include "platform/contacts.h"
#include "platform/dispatch.h"
#include "platform/text.h"

#include <array>
#include <cstring>
#include <memory>

namespace ContactsApp {
namespace {

// The characters a phone query may hold besides its digits.
constexpr std::string_view phonePunctuation = " +-().";

// Built on the first call and then shared by the access request and the search, so both work on
// one store object.
contacts::Store& store() {
  static contacts::Store s;
  return s;
}

// These are the properties a search fetches. Whatever matcher or contactInfo reads from a contact
// must be covered here, so a new record member needs its key added too.
const std::vector<contacts::Key>& keys() {
  static const std::vector<contacts::Key> k{
      contacts::descriptorForRequiredKeysForStyle(contacts::formatterStyleFullName),
      contacts::Key::organizationName,
      contacts::Key::emailAddresses,
      contacts::Key::phoneNumbers,
  };
  return k;
}

// Appends the text's phone digits to `out`: ASCII texts byte by byte, others scalar by scalar.
void appendPhoneDigits(std::string& out, std::string_view s) {
  const std::size_t mark = out.size();
  for (char c : s) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      // Drops the digits this text has already added before rereading it whole, otherwise they
      // would appear twice. What `out` held before the call stays.
      out.resize(mark);
      text::forEachScalar(s, [&](char32_t scalar) {
        if (auto v = text::decimalDigitValue(scalar)) out.push_back(static_cast<char>('0' + *v));
      });
      return;
    }
    if (c >= '0' && c <= '9') out.push_back(c);
  }
}

bool phoneShaped(std::string_view query) {
  bool onlyAllowed = true;
  text::forEachScalar(query, [&](char32_t c) {
    if (text::decimalDigitValue(c)) return;
    // The range test comes before the narrowing cast: U+0128 would otherwise be cut to 0x28 and
    // pass as "(".
    if (c < 0x80 && phonePunctuation.find(static_cast<char>(c)) != std::string_view::npos) return;
    onlyAllowed = false;
  });
  return onlyAllowed;
}

Json access(const Json&) {
  requestAccess();
  return true;
}

Json search(const Json& arguments) {
  // Checked before the arguments are read, so a call without access answers "denied" even when its
  // query is bad. A search never prompts.
  if (!authorized()) throw pim::HelperError(pim::ErrorCode::denied);
  const std::string query(text::trim(pim::field<std::string>(arguments, "query")));
  const std::int64_t limit = pim::field<std::int64_t>(arguments, "limit");
  // A query of white space alone is empty after trimming and fails here. The lower bound on the
  // limit also keeps the unsigned cast below from turning a negative into a huge count.
  if (query.empty() || limit < 1) throw pim::HelperError(pim::ErrorCode::failed);

  const std::optional<Matcher> test = matcher(query);
  contacts::FetchRequest request{keys(), std::nullopt};
  // With a matcher the request has no predicate, and the callback tests the contacts itself;
  // otherwise the store does the choosing.
  if (!test) request.predicate = contacts::predicateForContactsMatchingName(query);

  // Grown as records come: the limit has no upper bound, so nothing is reserved for it.
  Json records = Json::array();
  auto error = store().enumerateContacts(request, [&](const contacts::Contact& contact, bool& stop) {
    if (test && !(*test)(contact)) return;
    records.push_back(contactInfo(contact));
    if (records.size() >= static_cast<std::uint64_t>(limit)) stop = true;
  });
  // A failed walk discards the records gathered so far; no partial list is answered.
  if (error) throw pim::HelperError(pim::ErrorCode::failed);
  return records;
}

constexpr std::array<pim::Command, 2> table{{
    {"access", access},
    {"search", search},
}};

}  // namespace

bool authorized() { return contacts::authorizationStatus() == contacts::statusAuthorized; }

void requestAccess() {
  const int status = contacts::authorizationStatus();
  if (status == contacts::statusAuthorized) return;
  if (status != contacts::statusNotDetermined) throw pim::HelperError(pim::ErrorCode::denied);
  struct Answer {
    dispatch::Semaphore done;
    bool granted = false;
  };
  // The callback holds its own reference, so the flag and semaphore outlive whichever side
  // finishes last.
  auto answer = std::make_shared<Answer>();
  store().requestAccess([answer](bool granted, std::optional<contacts::Error>) {
    answer->granted = granted;  // the error is ignored: only the flag decides
    answer->done.signal();
  });
  answer->done.wait(-1);  // the user may take as long as they like
  if (!answer->granted) throw pim::HelperError(pim::ErrorCode::denied);
}

std::string phoneDigits(std::string_view s) {
  std::string out;
  appendPhoneDigits(out, s);
  return out;
}

// An "@" anywhere decides first, whatever digits the query has. "555-01" becomes a phone query,
// while "12" (too few digits) and "Route 101" (letters) go to the name search.
std::optional<Matcher> matcher(std::string_view query) {
  if (query.find('@') != std::string_view::npos) {
    // Folded once for the whole walk.
    auto needle = std::make_shared<const text::CaseInsensitiveNeedle>(query);
    return Matcher([needle](const contacts::Contact& contact) {
      for (const std::string& address : contacts::emailAddresses(contact))
        if (needle->foundIn(address)) return true;
      return false;
    });
  }
  std::string digits = phoneDigits(query);
  if (digits.size() >= minPhoneDigits && phoneShaped(query)) {
    return Matcher([digits = std::move(digits), own = std::string()](const contacts::Contact& contact) mutable {
      for (const std::string& number : contacts::phoneNumbers(contact)) {
        own.clear();
        appendPhoneDigits(own, number);
        // The digits may sit anywhere in the number: "555-01" gives "55501", found in "15550100".
        // A query with a country code misses a number stored without one.
        if (memmem(own.data(), own.size(), digits.data(), digits.size()) != nullptr) return true;
      }
      return false;
    });
  }
  return std::nullopt;
}

Json contactInfo(const contacts::Contact& contact) {
  auto listed = [](std::span<const std::string> values) {
    Json out = Json::array();
    for (std::size_t i = 0; i < values.size() && i < maxListed; ++i) out.push_back(pim::clipped(values[i], maxText));
    return out;
  };
  // Member by member: an initializer list would build each member as a pair first.
  Json record = Json::object();
  // A contact without a formatted name still gets "name", as an empty text, whereas an empty
  // organization leaves its member out.
  record["name"] =
      pim::clipped(contacts::stringFromContact(contact, contacts::formatterStyleFullName).value_or(""), maxText);
  record["emails"] = listed(contacts::emailAddresses(contact));
  record["phones"] = listed(contacts::phoneNumbers(contact));
  if (const std::string& organization = contacts::organizationName(contact); !organization.empty())
    record["organization"] = pim::clipped(organization, maxText);
  return record;
}

const pim::Commands commands{table};

}  // namespace ContactsApp
