// The "Shortcuts" reference.
import { useStore } from "../store";
import { dialogLabel, listedShortcuts } from "../session/shortcut_table";
import { useSettingsView } from "../settings/use_settings_view";
import { Dialog } from "../widgets/dialog";

export const shortcutsNote =
  "Adding Alt is also supported if another app owns a shortcut. Use Ctrl + Shift + = for +, or the numeric keypad. Shortcuts are registered natively in Windows. Emergency stop works even when the app UI is unresponsive. It skips confirmation and the final save. Open System check if another app blocks a shortcut.";

const openShortcuts = () => useStore.getState().setShortcutsOpen(true);

export function ShortcutsDialog() {
  const open = useStore((state) => state.shortcutsOpen);
  useSettingsView("shortcuts", openShortcuts);
  const setOpen = useStore((state) => state.setShortcutsOpen);
  if (!open) return null;
  return (
    <Dialog label="Shortcuts" className="shortcuts-dialog" onClose={() => setOpen(false)}>
      <h2>Shortcuts</h2>
      <dl>
        {listedShortcuts.map((entry) => (
          <div key={`${entry.code}-${entry.shift}`} className="shortcut-row">
            <dt>{dialogLabel(entry)}</dt>
            <dd>{entry.description}</dd>
          </div>
        ))}
      </dl>
      <p className="note">{shortcutsNote}</p>
      <button type="button" onClick={() => setOpen(false)}>
        Close
      </button>
    </Dialog>
  );
}
