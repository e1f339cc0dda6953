#include "pim/eventkit_access.h"

#include "pim/frame.h"
#include "platform/dispatch.h"
#include "platform/process.h"

#include <atomic>
#include <memory>

namespace EventKitAccess {
namespace {

// The first system whose store asks for full access by entity type.
constexpr int fullAccessRequestsMajor = 14;
// A wait on the prompt has no time limit: the host app owns the process's lifetime.
constexpr double waitForever = -1;

unsigned maskOf(eventkit::EntityType type) {
  return type == eventkit::EntityType::event ? eventkit::eventMask : eventkit::reminderMask;
}

}  // namespace

bool authorized(eventkit::EntityType type) {
  return eventkit::authorizationStatus(type) == eventkit::status::fullAccess;
}

void require(eventkit::EntityType type) {
  if (!authorized(type)) throw pim::HelperError(pim::ErrorCode::denied);
}

void request(eventkit::EntityType type, const eventkit::StoreRef& store) {
  const int status = eventkit::authorizationStatus(type);
  if (status == eventkit::status::fullAccess) return;
  if (status != eventkit::status::notDetermined) throw pim::HelperError(pim::ErrorCode::denied);

  // The completion runs on a thread of the platform's and touches only these two.
  auto granted = std::make_shared<std::atomic<bool>>(false);
  auto answered = std::make_shared<dispatch::Semaphore>();
  auto completion = [granted, answered](bool ok, std::optional<eventkit::Error>) {
    granted->store(ok);
    answered->signal();
  };
  if (process::osVersionAtLeast(fullAccessRequestsMajor, 0, 0)) {
    if (type == eventkit::EntityType::reminder)
      eventkit::requestFullAccessToReminders(store, completion);
    else
      eventkit::requestFullAccessToEvents(store, completion);
  } else {
    eventkit::requestAccess(store, type, completion);
  }
  answered->wait(waitForever);
  // The answer decides; the status is not read again.
  if (!granted->load()) throw pim::HelperError(pim::ErrorCode::denied);
}

eventkit::Calendar container(const Json& reference, std::string_view idKey, eventkit::EntityType type,
                             const eventkit::StoreRef& store, bool writable) {
  require(type);
  const auto identifier = pim::field<std::string>(reference, idKey);
  auto calendar = eventkit::calendarWithIdentifier(store, identifier);
  if (!calendar) throw pim::HelperError(pim::ErrorCode::target);
  const auto accountId = pim::field<std::string>(reference, "accountId");
  if (!calendar->source || !pim::sameText(calendar->source->sourceIdentifier, accountId))
    throw pim::HelperError(pim::ErrorCode::target);
  if (!(calendar->allowedEntityTypes & maskOf(type))) throw pim::HelperError(pim::ErrorCode::target);
  if (writable && !calendar->allowsContentModifications) throw pim::HelperError(pim::ErrorCode::target);
  return std::move(*calendar);
}

}  // namespace EventKitAccess
