/*
 * Checks the page's JSON and copies it into a Document, so that the layout deals only with plain
 * strings. document_from_json walks the object and its turns, text_member fetches each string, and
 * the first fault ends the reading with an exception.
 */
#include "transcript/transcript_document.h"

#include <stdexcept>

namespace transcript {
namespace {

using Json = nlohmann::ordered_json;

// An absent member and a null one count alike: an error when required, else an empty text. A wrong
// type is refused even for an optional member.
std::string text_member(const Json& object, const char* key, bool required, const std::string& where) {
  auto found = object.find(key);
  if (found == object.end() || found->is_null()) {
    if (required) throw std::invalid_argument(where + key + " is missing");
    return "";
  }
  if (!found->is_string()) throw std::invalid_argument(where + key + " is not a text");
  return found->get<std::string>();
}

}  // namespace

Document document_from_json(const Json& value) {
  if (!value.is_object()) throw std::invalid_argument("the transcript is not an object");
  Document document;
  document.title = text_member(value, "title", true, "");
  document.date_label = text_member(value, "date_label", false, "");
  document.user_name = text_member(value, "user_name", false, "");
  auto turns = value.find("turns");
  if (turns == value.end() || !turns->is_array()) throw std::invalid_argument("turns is not a list");
  for (size_t i = 0; i < turns->size(); ++i) {
    const Json& raw = (*turns)[i];
    // Turns are counted from 1 in messages: index 2 gives "turn 3: heading is missing".
    std::string where = "turn " + std::to_string(i + 1) + ": ";
    if (!raw.is_object()) throw std::invalid_argument(where + "not an object");
    // The values follow the order of Turn's fields; all are strings, so a swap would still
    // compile.
    document.turns.push_back({text_member(raw, "heading", true, where), text_member(raw, "question", false, where),
                              text_member(raw, "user_text", false, where), text_member(raw, "screenshot", false, where),
                              text_member(raw, "answer", false, where)});
  }
  return document;
}

}  // namespace transcript
