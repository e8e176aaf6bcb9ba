// "Terms & Privacy", opened from the settings menu's help tab.
import { useCallback, useState } from "react";
import { onExternalLinkClick } from "../core/external_links";
import { Dialog } from "../core/widgets/dialog";
import { useSettingsView } from "../core/settings/use_settings_view";
import { openAccountDialog } from "./account_dialog";
import { backendConfig } from "./backend/backend_contract";
import { termsSections, termsTitle } from "./terms_text";
import "./account_dialog.css";

function TermsDialog({ onClose }: { onClose: () => void }) {
  const manageAccount = () => {
    onClose();
    openAccountDialog();
  };
  return (
    <Dialog label={termsTitle} onClose={onClose} className="terms-dialog">
      <h2>{termsTitle}</h2>
      {termsSections.map((section) => (
        <section key={section.heading}>
          <h3>{section.heading}</h3>
          {section.paragraphs.map((text) => (
            <p key={text}>{text}</p>
          ))}
        </section>
      ))}
      <p>
        Questions about your data:{" "}
        <a href={`mailto:${backendConfig.supportEmail}`} onClick={onExternalLinkClick}>
          {backendConfig.supportEmail}
        </a>
      </p>
      <div className="dialog-footer">
        <button type="button" onClick={manageAccount}>
          Your account
        </button>
        <button type="button" onClick={onClose}>
          Close
        </button>
      </div>
    </Dialog>
  );
}

/** Mounted once in the main overlay; the menu's "Terms & Privacy" row opens it. */
export function TermsLayer() {
  const [open, setOpen] = useState(false);
  const show = useCallback(() => setOpen(true), []);
  useSettingsView("terms", show);
  return open ? <TermsDialog onClose={() => setOpen(false)} /> : null;
}
