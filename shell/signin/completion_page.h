// The pages the browser lands on after the identity provider: the completion
// page posts the result back to the receiver and tells the user to return to
// the app; the refusal page says a result was not used.
#pragma once

#include <string>

namespace signin {

const std::string& completion_page();
const std::string& refusal_page();

}  // namespace signin
