// Foundation: AppleScript objects and Apple event descriptors (NSAppleScript,
// NSAppleEventDescriptor), as pim-helper uses them to ask another application to act.
#pragma once

#include "platform/json.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

namespace scripting {

using FourCharCode = std::uint32_t;

constexpr FourCharCode fourCharCode(const char (&c)[5]) {
  return FourCharCode(static_cast<unsigned char>(c[0])) << 24 | FourCharCode(static_cast<unsigned char>(c[1])) << 16 |
         FourCharCode(static_cast<unsigned char>(c[2])) << 8 | FourCharCode(static_cast<unsigned char>(c[3]));
}

// The platform's constants for calling a handler of a script.
inline constexpr FourCharCode kASAppleScriptSuite = fourCharCode("ascr");
inline constexpr FourCharCode kASSubroutineEvent = fourCharCode("psbr");
inline constexpr FourCharCode keyASSubroutineName = fourCharCode("snam");
inline constexpr FourCharCode keyDirectObject = fourCharCode("----");
inline constexpr std::int16_t kAutoGenerateReturnID = -1;
inline constexpr std::int32_t kAnyTransactionID = 0;

// Key of the error dictionary that carries the error number.
inline constexpr std::string_view errorNumberKey = "NSAppleScriptErrorNumber";

// An Apple event descriptor. Shared: inserting one into a list or an event keeps it alive there.
struct Descriptor;
using DescriptorRef = std::shared_ptr<Descriptor>;

// An empty list descriptor.
DescriptorRef listDescriptor();

// A descriptor holding the text.
DescriptorRef descriptorWithString(std::string_view text);

// Puts `item` into the list at the 1-based `index`, replacing the item already there; 0 or one
// past the end appends, and any other index leaves the list as it was.
void insertDescriptor(const DescriptorRef& list, const DescriptorRef& item, long index);

// The address of the current process, the target of an event handled by a script of our own.
DescriptorRef currentProcessDescriptor();

// A new Apple event with no parameters yet.
DescriptorRef appleEvent(FourCharCode eventClass, FourCharCode eventID, const DescriptorRef& target,
                         std::int16_t returnID, std::int32_t transactionID);

// Sets the event's parameter for the keyword, replacing an earlier one.
void setParamDescriptor(const DescriptorRef& event, const DescriptorRef& value, FourCharCode keyword);

// An AppleScript object made from source text (not compiled yet).
struct Script;
using ScriptRef = std::shared_ptr<Script>;

// The script for the source, or null when the system cannot create a script object from it.
ScriptRef scriptWithSource(std::string_view source);

// Compiles the script if needed and runs the event through it, blocking until it is handled.
// Nothing on success; on failure the error dictionary, whose values are loosely typed (the error
// number is usually an integer under errorNumberKey, but may be missing).
[[nodiscard]] std::optional<Json> executeAppleEvent(const ScriptRef& script, const DescriptorRef& event);

}  // namespace scripting
