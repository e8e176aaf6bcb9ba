// "Error codes & fixes": every catalogue row, opened from the settings menu's help tab.
import { useCallback, useState } from "react";
import { Dialog } from "../../core/widgets/dialog";
import { useSettingsView } from "../../core/settings/use_settings_view";
import { catalogue } from "../errors/catalogue";
import "./cue.css";

export function ErrorCodesDialog({ onClose }: { onClose: () => void }) {
  return (
    <Dialog label="Error codes & fixes" onClose={onClose} className="cue-codes">
      <h2>Error codes &amp; fixes</h2>
      <p>
        The code in an error banner points to one of these. &quot;Copy diagnostics&quot; never includes what
        was said.
      </p>
      <dl>
        {catalogue.map((row) => (
          <div key={row.code} className="cue-codes-row" data-code={row.code}>
            <dt>
              <code>{row.code}</code> {row.title} <span className="cue-codes-area">{row.area}</span>
            </dt>
            <dd>{row.fix}</dd>
          </div>
        ))}
      </dl>
      <div className="dialog-footer">
        <button type="button" onClick={onClose}>
          Close
        </button>
      </div>
    </Dialog>
  );
}

/** Mounted once in the main overlay; the menu's "Error codes & fixes" row opens it. */
export function ErrorCodesLayer() {
  const [open, setOpen] = useState(false);
  const show = useCallback(() => setOpen(true), []);
  useSettingsView("errorCodes", show);
  return open ? <ErrorCodesDialog onClose={() => setOpen(false)} /> : null;
}
