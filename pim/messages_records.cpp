// Record decoding: the message record "recent" answers, from a row of the message statement.
#include "pim/messages.h"
#include "pim/messages_statement.h"

#include "platform/text.h"

namespace MessagesApp {

std::optional<Json> decodeMessage(const Row& row) {
  if (row.size() < messageColumns) return std::nullopt;
  auto guid = textValue(column(row, MessageColumn::guid));
  auto chatGuid = textValue(column(row, MessageColumn::chatGuid));
  if (!guid || !chatGuid) return std::nullopt;
  std::string body;
  if (auto t = textValue(column(row, MessageColumn::text)); t && !isBlank(*t)) {
    body = std::move(*t);
  } else if (const auto* blob = std::get_if<Blob>(&column(row, MessageColumn::attributedBody))) {
    auto decoded = attributedText(*blob);
    if (!decoded || isBlank(*decoded)) return std::nullopt;
    body = std::move(*decoded);
  } else {
    return std::nullopt;
  }
  std::string from;
  if (const auto* mine = std::get_if<std::int64_t>(&column(row, MessageColumn::isFromMe)); mine && *mine != 0) {
    from = "me";
  } else if (auto sender = textValue(column(row, MessageColumn::sender))) {
    from = std::move(*sender);
  }
  const bool truncated = text::utf16Length(body) > maxText;
  // Built member by member in key order (the order objects keep): the initializer-list form costs
  // more than reading the row.
  Json record(Json::value_t::object);
  auto& fields = record.get_ref<Json::object_t&>();
  Json chat(Json::value_t::object);
  auto& chatFields = chat.get_ref<Json::object_t&>();
  chatFields.emplace_hint(chatFields.end(), "id", std::move(*chatGuid));
  chatFields.emplace_hint(
      chatFields.end(), "name",
      chatName(column(row, MessageColumn::chatDisplayName), column(row, MessageColumn::chatIdentifier)));
  fields.emplace_hint(fields.end(), "chat", std::move(chat));
  fields.emplace_hint(fields.end(), "from", std::move(from));
  fields.emplace_hint(fields.end(), "id", std::move(*guid));
  const auto* date = std::get_if<std::int64_t>(&column(row, MessageColumn::date));
  if (auto sentAt = appleDate(date ? std::optional<std::int64_t>(*date) : std::nullopt))
    fields.emplace_hint(fields.end(), "sentAt", std::move(*sentAt));
  fields.emplace_hint(fields.end(), "service", textValue(column(row, MessageColumn::service)).value_or(""));
  fields.emplace_hint(fields.end(), "text", truncated ? pim::clipped(body, maxText) : std::move(body));
  fields.emplace_hint(fields.end(), "truncated", truncated);
  return record;
}

}  // namespace MessagesApp
