// The page the browser lands on after the identity provider: it posts the
// result back to the receiver and tells the user to return to the app.
#pragma once

#include <string>

namespace signin {

const std::string& completion_page();

}  // namespace signin
