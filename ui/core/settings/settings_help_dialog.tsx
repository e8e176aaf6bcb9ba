// "Settings Help": what every setting does, searchable by word or group.
import { useState } from "react";
import { Dialog } from "../widgets/dialog";
import { helpGroups, searchTopics, topicCount } from "./settings_help_topics";

export function SettingsHelpDialog({
  initialSearch,
  onClose,
}: {
  initialSearch: string;
  onClose: () => void;
}) {
  const [query, setQuery] = useState(initialSearch);
  const [group, setGroup] = useState<string | null>(null);
  const topics = searchTopics(query, group);
  return (
    <Dialog label="Settings Help" onClose={onClose} className="settings-help">
      <h2>Settings Help</h2>
      <p className="muted">What every setting does, when to use it, and what it changes.</p>
      <input
        type="search"
        aria-label="Search settings or shortcuts"
        placeholder="Try microphone, speed, privacy or shortcuts…"
        value={query}
        onChange={(event) => setQuery(event.target.value)}
      />
      <div className="help-groups">
        <button type="button" aria-pressed={group === null} onClick={() => setGroup(null)}>
          All
        </button>
        {helpGroups.map((name) => (
          <button key={name} type="button" aria-pressed={group === name} onClick={() => setGroup(name)}>
            {name}
          </button>
        ))}
      </div>
      <p className="muted">{topicCount(topics.length)}</p>
      {topics.length === 0 ? (
        <p>No matching settings. Try a shorter search or choose All.</p>
      ) : (
        <div className="help-topics">
          {topics.map((topic) => (
            <article key={topic.title} className="help-topic">
              <h3>{topic.title}</h3>
              <p>{topic.text}</p>
            </article>
          ))}
        </div>
      )}
    </Dialog>
  );
}
