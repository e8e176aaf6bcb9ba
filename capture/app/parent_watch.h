// Ends the helper when the process that started it goes away, so that no
// capture outlives the shell or the audio service.
#pragma once

namespace helper {

// Remembers the parent process id and checks it one second after start and
// then every second. When it has changed, the process exits at once with status 0.
void start_parent_watch();

}  // namespace helper
