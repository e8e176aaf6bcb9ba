// The settings menu opened from the header's gear: six tabs of rows.
import { useEffect, useRef, useState, type KeyboardEvent, type ReactNode } from "react";
import { backendConfig } from "../../account/backend/backend_contract";
import { readStoredUser } from "../../account/backend/token_store";
import { onExternalLinkClick } from "../external_links";
import { toggleInvisibleMode, type InvisibleTruth } from "../overlay/capture_status";
import { useInvisibleTruth } from "../overlay/invisible_banner";
import { useShortcutName } from "../session/hotkey_names";
import { exportResearchAnswers } from "../onboarding/onboarding_marks";
import { useStore } from "../store";
import type { AnswerStyle } from "../store_types";
import { dispatchWorkspaceAction } from "../window_events";
import { useRegisteredViews } from "./use_settings_view";
import type { SettingsView } from "./view_registry";

export const settingsTabs = ["Audio", "Answers", "Window", "Appearance", "Account", "Help"] as const;
export type SettingsTab = (typeof settingsTabs)[number];

const styleDescriptions: Record<AnswerStyle, string> = {
  natural: "Sounds like you talking: short, plain sentences.",
  concise: "The point first, in as few words as possible.",
  structured: "Headings and bullets for technical answers.",
  star: "Situation, Task, Action, Result for behavioural stories.",
};

export function nextTab(index: number, key: string): number | null {
  const count = settingsTabs.length;
  if (key === "ArrowRight") return (index + 1) % count;
  if (key === "ArrowLeft") return (index - 1 + count) % count;
  if (key === "Home") return 0;
  if (key === "End") return count - 1;
  return null;
}

function Row({
  label,
  value,
  onClick,
  danger,
  disabled,
}: {
  label: string;
  value?: ReactNode;
  onClick: () => void;
  danger?: boolean;
  disabled?: boolean;
}) {
  return (
    <button
      type="button"
      role="menuitem"
      className={danger ? "settings-row danger" : "settings-row"}
      onClick={onClick}
      disabled={disabled}
    >
      <span>{label}</span>
      {value !== undefined ? <span className="settings-row-value">{value}</span> : null}
    </button>
  );
}

const onOff = (on: boolean) => (on ? "On" : "Off");

// The invisible-mode row's value: what is in force, not only what was asked for.
const invisibleValues: Record<InvisibleTruth, string> = {
  off: "Off",
  on: "On",
  partial: "Partial",
  "not-active": "Not active",
  unverified: "Unverified",
};

export function SettingsMenu({ onMicConfirm }: { onMicConfirm: () => void }) {
  const store = useStore();
  const invisibleTruth = useInvisibleTruth();
  const invisibleKeys = useShortcutName("invisible", "tight").text;
  const views = useRegisteredViews();
  const [tab, setTab] = useState(0);
  const tabRefs = useRef<(HTMLButtonElement | null)[]>([]);
  const previousFocus = useRef<HTMLElement | null>(null);
  const close = () => store.setMoreOpen(false);
  // Opening anything from a row closes the menu first.
  const open = (action: () => void) => () => {
    close();
    action();
  };
  // Rows that open views other areas own; a row whose view is not mounted is shown disabled.
  const view = (name: Exclude<SettingsView, "settingsHelp">) => {
    const opener = views[name];
    return { onClick: opener ? open(opener) : () => undefined, disabled: !opener };
  };
  const help = (search: string) => {
    const opener = views.settingsHelp;
    return { onClick: opener ? open(() => opener(search)) : () => undefined, disabled: !opener };
  };

  useEffect(() => {
    previousFocus.current = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    tabRefs.current[0]?.focus({ preventScroll: true });
    const onKey = (event: globalThis.KeyboardEvent) => {
      if (event.key === "Escape") useStore.getState().setMoreOpen(false);
    };
    window.addEventListener("keydown", onKey);
    return () => {
      window.removeEventListener("keydown", onKey);
      previousFocus.current?.focus({ preventScroll: true });
    };
  }, []);

  const onTabKey = (event: KeyboardEvent<HTMLButtonElement>) => {
    const next = nextTab(tab, event.key);
    if (next === null) return;
    event.preventDefault();
    setTab(next);
    tabRefs.current[next]?.focus();
  };

  const transparency = 100 - store.windowOpacity;
  const unread = store.unreadSupportCount;
  const accountEmail = readStoredUser()?.email ?? "";
  const rows: Record<SettingsTab, ReactNode> = {
    Audio: (
      <>
        <Row
          label="Show live captions"
          value={onOff(store.liveTranscription)}
          onClick={() => store.setLiveTranscription(!store.liveTranscription)}
        />
        <Row
          label="Transcribe my mic too"
          value={onOff(store.transcribeMic)}
          onClick={() => (store.transcribeMic ? store.setTranscribeMic(false) : open(onMicConfirm)())}
        />
        <p className="settings-note">
          {`Audio source: ${store.transcribeMic ? "Interviewer + your mic" : "Interviewer only"}. Your mic may slow answers. Hiding captions does not stop transcription.`}
        </p>
        <Row label="Languages" value={`${store.languageName} (${store.language})`} {...view("languages")} />
        <Row label="Learn more about audio" {...help("Audio")} />
      </>
    ),
    Answers: (
      <>
        <label className="settings-field">
          <span>Cue style</span>
          <select
            value={store.answerStyle}
            onChange={(event) => store.chooseCueStyle(event.target.value as AnswerStyle)}
          >
            <option value="natural">Natural</option>
            <option value="concise">Concise</option>
            <option value="structured">Structured</option>
            <option value="star">STAR</option>
          </select>
        </label>
        <p className="settings-note">{styleDescriptions[store.answerStyle]}</p>
        <Row label="Mode" value={store.mode.name} {...view("mode")} />
        <Row label="Tools" {...view("tools")} />
        <Row label="Context" {...view("context")} />
        <Row label="Learn more about answers" {...help("Answers")} />
      </>
    ),
    Window: (
      <>
        <Row
          label={`Invisible Mode (${invisibleKeys})`}
          value={invisibleValues[invisibleTruth]}
          onClick={() => void toggleInvisibleMode()}
        />
        <Row
          label="Auto-follow"
          value={onOff(store.autoFollow)}
          onClick={() => store.setAutoFollow(!store.autoFollow)}
        />
        <Row
          label="Compact window"
          value={onOff(store.compact)}
          onClick={() => store.setCompact(!store.compact)}
        />
        <Row label="Learn more about window" {...help("Window")} />
      </>
    ),
    Appearance: (
      <>
        <Row label="Learn about appearance" {...help("Appearance")} />
        <div className="settings-field" role="radiogroup" aria-label="Theme">
          <span>Theme</span>
          {(["system", "light"] as const).map((value) => (
            <button
              key={value}
              type="button"
              role="radio"
              aria-checked={store.appearance === value}
              onClick={() => store.setAppearance(value)}
            >
              {value === "system" ? "System" : "Light"}
            </button>
          ))}
        </div>
        <label className="settings-field">
          <span>Window transparency</span>
          <input
            type="range"
            min={0}
            max={30}
            step={5}
            value={transparency}
            aria-label="Window transparency"
            onChange={(event) => store.setWindowOpacity(100 - Number(event.target.value))}
          />
          <span className="settings-row-value">{`${transparency}%`}</span>
        </label>
        <p className="settings-note">Frosts the shell background only — text and buttons stay sharp.</p>
      </>
    ),
    Account: (
      <>
        <h3 className="settings-heading">Account &amp; History</h3>
        <Row label="Profile" value={accountEmail || undefined} {...view("profile")} />
        <Row
          label="Support & Helpdesk Tickets"
          value={unread > 0 ? <span className="badge">{unread > 99 ? "99+" : unread}</span> : undefined}
          {...view("support")}
        />
        <Row label="Session History" {...view("history")} />
        {store.turns.length > 0 ? <Row label="Export transcript PDF" {...view("exportTranscript")} /> : null}
        <Row label="Reset" onClick={open(() => dispatchWorkspaceAction("reset"))} />
        <Row label="Sign out" danger onClick={open(() => dispatchWorkspaceAction("signout"))} />
        <Row label="Close window" onClick={open(() => dispatchWorkspaceAction("close"))} />
        <Row label="Personalize HalcyraAI" {...view("personalize")} />
        <Row label="Export questionnaire preferences" onClick={exportResearchAnswers} />
        <Row label="Learn more about account" {...help("Account")} />
      </>
    ),
    Help: (
      <>
        <Row label="Settings Help" {...help("")} />
        <Row label="Shortcuts" {...view("shortcuts")} />
        <Row label="Guide & tutorial" {...view("guide")} />
        <Row label="System check" {...view("systemCheck")} />
        <Row label="Show me the buttons" {...view("buttonsTour")} />
        <Row label="Error codes & fixes" {...view("errorCodes")} />
        <Row label="Terms & Privacy" {...view("terms")} />
        <a
          className="settings-row"
          role="menuitem"
          href={`mailto:${backendConfig.supportEmail}`}
          onClick={onExternalLinkClick}
        >
          {backendConfig.supportEmail}
        </a>
      </>
    ),
  };

  const current = settingsTabs[tab] ?? "Audio";
  return (
    <>
      <button
        type="button"
        className="menu-backdrop"
        aria-label="Close menu"
        data-dialog-backdrop=""
        onClick={close}
      />
      <div className="settings-menu" data-settings-menu="" role="menu" aria-label="Settings">
        <div className="settings-tabs" role="tablist">
          {settingsTabs.map((name, index) => (
            <button
              key={name}
              ref={(element) => {
                tabRefs.current[index] = element;
              }}
              type="button"
              role="tab"
              aria-selected={index === tab}
              tabIndex={index === tab ? 0 : -1}
              onClick={() => setTab(index)}
              onKeyDown={onTabKey}
            >
              {name}
            </button>
          ))}
        </div>
        <div className="settings-rows" role="tabpanel" aria-label={current}>
          {rows[current]}
        </div>
      </div>
    </>
  );
}

export function unreadTitle(n: number): string {
  return `${n} unread support ${n === 1 ? "message" : "messages"}`;
}

export function GearButton() {
  const moreOpen = useStore((s) => s.moreOpen);
  const setMoreOpen = useStore((s) => s.setMoreOpen);
  const unread = useStore((s) => s.unreadSupportCount);
  return (
    <button
      type="button"
      className="gear"
      data-tutorial="more"
      aria-label="Settings"
      aria-expanded={moreOpen}
      title={unread > 0 ? unreadTitle(unread) : "Settings"}
      onClick={() => setMoreOpen(!moreOpen)}
    >
      ⚙
      {unread > 0 ? (
        <span className="badge" data-testid="support-unread-badge">
          {unread > 99 ? "99+" : unread}
        </span>
      ) : null}
    </button>
  );
}
