// A transcript as the page hands it over: the texts of each turn already chosen (question,
// the user's words, screenshot, answer), so the shell only lays them out.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace transcript {

struct Turn {
  std::string heading;   // "Turn 1  ·  10:02  ·  typed"
  std::string question;  // empty when the turn has none
  std::string user_text;
  std::string screenshot;  // a data: URL or bare base64 PNG; empty when none
  std::string answer;
};

struct Document {
  std::string title;
  std::string date_label;
  std::string user_name;  // empty: no "Candidate:" line
  std::vector<Turn> turns;
};

// Reads {title, date_label, user_name?, turns: [{heading, question?, user_text?, screenshot?,
// answer?}]}. A missing title or turns, or a member of the wrong type, throws
// std::invalid_argument naming the member.
Document document_from_json(const nlohmann::ordered_json& value);

}  // namespace transcript
