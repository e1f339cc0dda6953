// Contacts: the contacts store with its permission, fetch requests, the name predicate, and the
// contacts an enumeration hands out, read through the keys that were fetched.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace contacts {

// CNAuthorizationStatus for the contacts entity: 0 not determined, 1 restricted, 2 denied,
// 3 authorized. Other values may come back and count as not granted.
inline constexpr int statusNotDetermined = 0;
inline constexpr int statusAuthorized = 3;

// The current contacts permission of this process.
int authorizationStatus();

// An error object of the contacts framework.
struct Error {
  std::string domain;
  std::int64_t code = 0;
};

// What a fetch request asks the store to fill in. Reading a value that was not fetched is a
// programming error on the real system.
enum class Key { fullName, organizationName, emailAddresses, phoneNumbers };

// CNContactFormatterStyle: 0 is the full name.
inline constexpr int formatterStyleFullName = 0;

// The keys the contact formatter needs to write a name in `style` (its required-key descriptor).
Key descriptorForRequiredKeysForStyle(int style);

// CNContact's predicate for contacts matching a name: the store's own name search (word
// prefixes, case and diacritics are the store's rule).
struct Predicate {
  std::string name;
};
Predicate predicateForContactsMatchingName(std::string_view name);

// A CNContactFetchRequest: the keys to fetch, and an optional predicate (none: every contact).
struct FetchRequest {
  std::vector<Key> keys;
  std::optional<Predicate> predicate;
};

// A contact handed to an enumeration block; valid only during that block call.
class Contact {
 public:
  struct Impl;
  explicit Contact(const Impl* impl) : impl_(impl) {}
  const Impl* impl() const { return impl_; }

 private:
  const Impl* impl_;
};

// The formatter's text for the contact in `style`, or nothing when it writes none.
[[nodiscard]] std::optional<std::string> stringFromContact(const Contact& contact, int style);
// The organisation name ("" when there is none).
const std::string& organizationName(const Contact& contact);
// The values of the e-mail addresses, in the contact's order.
std::span<const std::string> emailAddresses(const Contact& contact);
// The display texts (stringValue) of the phone numbers, in the contact's order.
std::span<const std::string> phoneNumbers(const Contact& contact);

// A CNContactStore, opened for this process.
class Store {
 public:
  Store();
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  // Asks for contacts access (the system prompts when the status is not determined) and calls
  // `done` once, on a thread of the system's choosing, with the granted flag and an error or none.
  // Without an answer from the user `done` is never called.
  void requestAccess(std::function<void(bool granted, std::optional<Error> error)> done);

  // Runs `block` once per matching contact, in the store's order, on the calling thread, until the
  // block sets its stop flag. Nothing on success; the error when the enumeration failed (possibly
  // after some block calls).
  [[nodiscard]] std::optional<Error> enumerateContacts(const FetchRequest& request,
                                                       const std::function<void(const Contact&, bool& stop)>& block);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace contacts
