// The contacts application: asking for contacts access and searching contacts by name, e-mail
// address or phone digits.
#pragma once

#include "platform/json.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace contacts {
class Contact;
}

namespace ContactsApp {

// The longest text of a contact record, in UTF-16 code units.
inline constexpr std::size_t maxText = 512;
// The most e-mail addresses and phone numbers a record lists.
inline constexpr std::size_t maxListed = 20;
// A query takes the phone matcher only with at least this many digits.
inline constexpr std::size_t minPhoneDigits = 3;

// Contacts access is held (status authorized).
bool authorized();
// Makes sure access is held, asking the user when the status is not determined; throws "denied".
void requestAccess();

// The text's decimal digits of any script, as ASCII digits; everything else dropped.
std::string phoneDigits(std::string_view text);

// A test of one contact chosen from the trimmed query: e-mail, phone, or none (the store's own
// name search).
using Matcher = std::function<bool(const contacts::Contact&)>;
std::optional<Matcher> matcher(std::string_view query);

// The contact record {"name", "emails", "phones", "organization"?}, texts clipped to maxText.
Json contactInfo(const contacts::Contact& contact);

}  // namespace ContactsApp
